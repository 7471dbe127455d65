-- The Oracle compatibility schema of the OCI layer, installed once per database
-- by scripts/install-compat-schema (tests/support/pg_cluster/pg_cluster runs it
-- as the cluster's superuser). Installing it again changes nothing.
--
-- The layer puts this schema on every session's search path ahead of
-- pg_catalog, so Oracle's type names resolve to the domains below and
-- describe can tell a CLOB from a plain text column: the server reports a
-- domain column by its base type, and the layer reads the column's own type
-- through the table and column numbers of the row description.
-- Domains take no length; NCHAR is spelled ncharacter because NCHAR is a
-- keyword of PostgreSQL's grammar, and the multi-word Oracle names become
-- long_raw and timestamp_ltz.
CREATE SCHEMA IF NOT EXISTS oracompat;

DO $$ BEGIN CREATE DOMAIN oracompat.clob AS text; EXCEPTION WHEN duplicate_object THEN NULL; END $$;
DO $$ BEGIN CREATE DOMAIN oracompat.nclob AS text; EXCEPTION WHEN duplicate_object THEN NULL; END $$;
DO $$ BEGIN CREATE DOMAIN oracompat.blob AS bytea; EXCEPTION WHEN duplicate_object THEN NULL; END $$;
DO $$ BEGIN CREATE DOMAIN oracompat.long AS text; EXCEPTION WHEN duplicate_object THEN NULL; END $$;
DO $$ BEGIN CREATE DOMAIN oracompat.long_raw AS bytea; EXCEPTION WHEN duplicate_object THEN NULL; END $$;
DO $$ BEGIN CREATE DOMAIN oracompat.date AS timestamp(0); EXCEPTION WHEN duplicate_object THEN NULL; END $$;
DO $$ BEGIN CREATE DOMAIN oracompat.nvarchar2 AS varchar; EXCEPTION WHEN duplicate_object THEN NULL; END $$;
DO $$ BEGIN CREATE DOMAIN oracompat.ncharacter AS bpchar; EXCEPTION WHEN duplicate_object THEN NULL; END $$;
DO $$ BEGIN CREATE DOMAIN oracompat.timestamp_ltz AS timestamptz; EXCEPTION WHEN duplicate_object THEN NULL; END $$;

-- Values the gateway can fetch back. The gateway's datetimes are Oracle's:
-- years -4712..9999 (4713 BC..9999 AD here), finite, and a calendar that is
-- Julian up to 1582-10-04 and Gregorian from 1582-10-15, so the ten days
-- between, which this database's calendar holds, have no value there. An
-- interval is fetched as DAY TO SECOND with at most nine digits of days, a
-- month counted as 30 days. The layer sends a text bind that the database
-- reads as a DATE, a timestamp or an interval (and an INTERVAL bind) as one
-- of the *_bind domains, so their checks run on the database's own reading
-- of the text, a DATE's after its rounding to whole seconds, the others'
-- at microseconds. The errors name the value: SQLSTATE 22008 is ORA-01841
-- to the layer, 22Z39 ORA-01839, 22015 ORA-01873.
CREATE OR REPLACE FUNCTION oracompat.fetchable_timestamp(v timestamp) RETURNS boolean
  LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE SET search_path = pg_catalog AS $$
BEGIN
  IF v IS NULL THEN RETURN true; END IF;
  IF NOT isfinite(v) OR v < '4713-01-01 00:00:00 BC' OR v >= '10000-01-01 00:00:00' THEN
    RAISE EXCEPTION '(full) year must be between -4713 and +9999, and not be 0: % is outside the years the gateway holds', v
      USING ERRCODE = '22008';
  END IF;
  IF v >= '1582-10-05' AND v < '1582-10-15' THEN
    RAISE EXCEPTION 'date not valid for month specified: % lies in 1582-10-05..14, the days the calendar skipped', v
      USING ERRCODE = '22Z39';
  END IF;
  RETURN true;
END $$;

CREATE OR REPLACE FUNCTION oracompat.fetchable_interval(v interval) RETURNS boolean
  LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE SET search_path = pg_catalog AS $$
BEGIN
  IF v IS NOT NULL AND abs(((extract(year FROM v) * 12 + extract(month FROM v)) * 30 + extract(day FROM v)) * 86400
                           + extract(hour FROM v) * 3600 + extract(minute FROM v) * 60 + extract(second FROM v))
                       >= 86400000000000::numeric THEN
    RAISE EXCEPTION 'the leading precision of the interval is too small: % passes nine digits of days', v
      USING ERRCODE = '22015';
  END IF;
  RETURN true;
END $$;

DO $$ BEGIN
  CREATE DOMAIN oracompat.date_bind AS oracompat.date CHECK (oracompat.fetchable_timestamp(VALUE));
EXCEPTION WHEN duplicate_object THEN NULL; END $$;
DO $$ BEGIN
  CREATE DOMAIN oracompat.timestamp_bind AS timestamp CHECK (oracompat.fetchable_timestamp(VALUE));
EXCEPTION WHEN duplicate_object THEN NULL; END $$;
DO $$ BEGIN
  CREATE DOMAIN oracompat.timestamptz_bind AS timestamptz CHECK (oracompat.fetchable_timestamp(VALUE::timestamp));
EXCEPTION WHEN duplicate_object THEN NULL; END $$;
DO $$ BEGIN
  CREATE DOMAIN oracompat.interval_bind AS interval CHECK (oracompat.fetchable_interval(VALUE));
EXCEPTION WHEN duplicate_object THEN NULL; END $$;
-- A column of 0..5 fraction digits rounds what it stores once more; a
-- parameter the layer knows is stored into one is sent as the domain of that
-- precision, whose base type rounds the value before the check.
DO $$
DECLARE
  digits int;
  family text[];
BEGIN
  FOR digits IN 0..5 LOOP
    FOREACH family SLICE 1 IN ARRAY ARRAY[['timestamp', 'timestamp(%s)', 'oracompat.fetchable_timestamp(VALUE)'],
                                          ['timestamptz', 'timestamptz(%s)', 'oracompat.fetchable_timestamp(VALUE::timestamp)'],
                                          ['interval', 'interval day to second(%s)', 'oracompat.fetchable_interval(VALUE)']] LOOP
      BEGIN
        EXECUTE format('CREATE DOMAIN oracompat.%s_bind_%s AS %s CHECK (%s)',
                       family[1], digits, format(family[2], digits), family[3]);
      EXCEPTION WHEN duplicate_object THEN NULL;
      END;
    END LOOP;
  END LOOP;
END $$;

CREATE TABLE IF NOT EXISTS oracompat.dual (dummy varchar(1) NOT NULL);
INSERT INTO oracompat.dual SELECT 'X' WHERE NOT EXISTS (SELECT 1 FROM oracompat.dual);

-- One row per server session; the layer stores the client identifier as the
-- session's application name and the server process id stands for the SID.
CREATE OR REPLACE VIEW oracompat."v$session" AS
  SELECT pid AS sid, usename AS username, application_name AS client_identifier,
         client_addr AS machine, backend_start AS logon_time, state AS status
    FROM pg_catalog.pg_stat_activity
   WHERE backend_type = 'client backend';

-- Oracle's list of prepared global branches, those of the session's
-- database: the layer names a branch "zr_<formatID>_<gtrid hex>_<bqual
-- hex>" (oci_trans.cpp). Any other prepared transaction is left out: its
-- parts are NULL, so decode never sees them in whatever order the server
-- evaluates a query's conditions.
CREATE OR REPLACE VIEW oracompat.dba_pending_transactions AS
  SELECT part[1]::numeric AS formatid,
         pg_catalog.decode(part[2], 'hex') AS globalid,
         pg_catalog.decode(part[3], 'hex') AS branchid
    FROM pg_catalog.pg_prepared_xacts AS p,
         LATERAL pg_catalog.regexp_match(p.gid, '^zr_(-?[0-9]+)_((?:[0-9a-f]{2})+)_((?:[0-9a-f]{2})*)$') AS m(part)
   WHERE p.database = pg_catalog.current_database() AND part IS NOT NULL;

GRANT USAGE ON SCHEMA oracompat TO PUBLIC;
GRANT SELECT ON ALL TABLES IN SCHEMA oracompat TO PUBLIC;

-- ROWIDs. The layer rewrites a fetched ROWID to oracompat.rowid(tableoid,
-- ctid): a row is named by its table and its position there, since a
-- position alone names a row in each partition or child a table reaches.
-- The layer knows the column by this type and fetches it as the ROWID's
-- text (src/oci/oci_rowid_text.h).
DO $$ BEGIN CREATE TYPE oracompat.rowid AS (tableoid oid, ctid tid); EXCEPTION WHEN duplicate_object THEN NULL; END $$;
CREATE OR REPLACE FUNCTION oracompat.rowid(oid, tid) RETURNS oracompat.rowid
  LANGUAGE sql IMMUTABLE PARALLEL SAFE AS 'SELECT ROW($1, $2)::oracompat.rowid';

-- What a session keeps of its statements' descriptions (parameter types,
-- column facts) is right while no DDL changed the objects described. Every
-- DDL statement but the making and dropping of temporary procedures (the
-- layer's anonymous blocks) advances ddl_serial, at once and whether or not
-- its transaction commits, and holds a shared advisory lock on key 727170
-- until its transaction ends. A session keeps a description only when no
-- other session's DDL is under way (it gets that lock exclusively for an
-- instant), marked with the serial it was made under, and each request that
-- may use one checks in its pipeline, after its statement took its tables'
-- locks, that the serial is still the same (ddl_unchanged). Event triggers
-- need a superuser: install this file as one.
CREATE SEQUENCE IF NOT EXISTS oracompat.ddl_serial;
SELECT pg_catalog.nextval('oracompat.ddl_serial');

CREATE OR REPLACE FUNCTION oracompat.ddl_seen() RETURNS event_trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
BEGIN
  IF TG_EVENT = 'sql_drop' THEN
    IF NOT EXISTS (SELECT 1 FROM pg_event_trigger_dropped_objects()
                    WHERE NOT (is_temporary AND object_type IN ('function', 'procedure'))) THEN
      RETURN;
    END IF;
  ELSIF NOT EXISTS (SELECT 1 FROM pg_event_trigger_ddl_commands()
                     -- the session's own temporary schema is named pg_temp here
                     WHERE NOT ((schema_name = 'pg_temp' OR schema_name LIKE 'pg\_temp\_%')
                                AND object_type IN ('function', 'procedure'))
                        OR schema_name IS NULL) THEN
    RETURN;   -- a DROP is seen by sql_drop
  END IF;
  PERFORM pg_advisory_xact_lock_shared(727170);
  PERFORM nextval('oracompat.ddl_serial');
END $$;

DROP EVENT TRIGGER IF EXISTS oracompat_ddl_end;
CREATE EVENT TRIGGER oracompat_ddl_end ON ddl_command_end EXECUTE FUNCTION oracompat.ddl_seen();
DROP EVENT TRIGGER IF EXISTS oracompat_sql_drop;
CREATE EVENT TRIGGER oracompat_sql_drop ON sql_drop EXECUTE FUNCTION oracompat.ddl_seen();

CREATE OR REPLACE FUNCTION oracompat.ddl_unchanged(serial bigint) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  IF pg_catalog.pg_sequence_last_value('oracompat.ddl_serial'::pg_catalog.regclass) IS DISTINCT FROM serial THEN
    RAISE EXCEPTION 'the database''s definitions changed while the statement was described; run it again'
      USING ERRCODE = 'object_not_in_prerequisite_state';
  END IF;
END $$;

GRANT SELECT ON SEQUENCE oracompat.ddl_serial TO PUBLIC;
GRANT USAGE ON TYPE oracompat.rowid TO PUBLIC;
