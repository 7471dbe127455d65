-- The Oracle compatibility schema of the OCI layer, installed once per database
-- by scripts/install-compat-schema (tests/support/pg_cluster/pg_cluster runs it
-- as the cluster's superuser). Installing it again changes nothing but what
-- an older version lacks and what another role left in the schema.
--
-- The layer puts this schema on every session's search path ahead of
-- pg_catalog, so Oracle's type names resolve to the domains below and
-- describe can tell a CLOB from a plain text column: the server reports a
-- domain column by its base type, and the layer reads the column's own type
-- through the table and column numbers of the row description.
-- Domains take no length; NCHAR is spelled ncharacter because NCHAR is a
-- keyword of PostgreSQL's grammar, and the multi-word Oracle names become
-- long_raw and timestamp_ltz.
--
-- One transaction, by a superuser: the install fails whole, leaving nothing,
-- or leaves the whole schema at this file's version. Every role's DDL runs
-- the event trigger's function, and every gateway session finds the schema's
-- names ahead of pg_catalog, so the schema and everything in it belong to the
-- installing superuser, and its functions run with a fixed search_path.
-- What another role left here while it owned the schema (an earlier attempt
-- of its own) is taken over where this file makes it, its definition and
-- privileges made this file's; anything else of such a role in the schema,
-- or hung on its objects, is refused.
--
-- The version. The last step writes the stamp oracompat.schema_version_N,
-- a text search configuration (a copy of the default one), and every gateway
-- session names it as its default_text_search_config when it logs on: the
-- server looks that name up while it starts the session, so a database
-- without the schema, or with another version, refuses the logon within the
-- logon's own round trip. N is kCompatSchemaVersion of
-- src/oci/oci_compat_schema.h; a change to this file that the layer relies on
-- raises both. DDL on any other object of the schema outside this file drops
-- the stamp (ddl_seen), so a schema changed by hand refuses logons until it
-- is installed again.
BEGIN;

-- Names below resolve in pg_catalog only, never in a schema another role
-- could put a function or operator in.
SET LOCAL search_path = pg_catalog, pg_temp;

DO $$
BEGIN
  IF NOT (SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname = current_user) THEN
    RAISE EXCEPTION 'role "%" is not a superuser: the compatibility schema, whose event triggers see every role''s DDL, is installed by a superuser; nothing was installed', current_user
      USING ERRCODE = 'insufficient_privilege',
            HINT = 'Run scripts/install-compat-schema as a superuser, e.g. with -U postgres, or PSQL="sudo -u postgres psql".';
  END IF;
END $$;

-- No function of the schema runs while it is installed: the event triggers
-- are made again at the end, on the function this file makes.
DROP EVENT TRIGGER IF EXISTS oracompat_ddl_end;
DROP EVENT TRIGGER IF EXISTS oracompat_sql_drop;

CREATE SCHEMA IF NOT EXISTS oracompat;
ALTER SCHEMA oracompat OWNER TO CURRENT_USER;

-- Makes the domain oracompat.<name> AS <definition> unless it exists, and
-- takes it over. Gone with the session.
CREATE FUNCTION pg_temp.domain_made(name text, definition text) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  BEGIN
    EXECUTE format('CREATE DOMAIN oracompat.%I AS %s', name, definition);
  EXCEPTION WHEN duplicate_object THEN NULL;
  END;
  EXECUTE format('ALTER DOMAIN oracompat.%I OWNER TO CURRENT_USER', name);
END $$;

SELECT pg_temp.domain_made('clob', 'text');
SELECT pg_temp.domain_made('nclob', 'text');
SELECT pg_temp.domain_made('blob', 'bytea');
SELECT pg_temp.domain_made('long', 'text');
SELECT pg_temp.domain_made('long_raw', 'bytea');
SELECT pg_temp.domain_made('date', 'timestamp(0)');
SELECT pg_temp.domain_made('nvarchar2', 'varchar');
SELECT pg_temp.domain_made('ncharacter', 'bpchar');
SELECT pg_temp.domain_made('timestamp_ltz', 'timestamptz');

-- Values the gateway can fetch back. The gateway's datetimes are Oracle's:
-- years -4712..9999 (4712 BC..9999 AD here), finite, and a calendar that is
-- Julian up to 1582-10-04 and Gregorian from 1582-10-15, so the ten days
-- between, which this database's calendar holds, have no value there; its
-- years before 1583 are leap every fourth year, so it holds 29 February of
-- the years this database's calendar makes common (100, 1500, 101 BC ...),
-- and a value this database rounds across such a day lands on another day
-- than the gateway's rounding would. An interval is fetched as DAY TO
-- SECOND with at most nine digits of days, a month counted as 30 days (a
-- YEAR TO MONTH column is fetched as such and holds any value; the layer
-- does not check what it stores there). The layer sends a text bind that
-- the database reads as a DATE, a timestamp or an interval (and an INTERVAL
-- bind) as one of the *_bind domains, so their checks run on the
-- database's own reading of the text, a DATE's after its rounding to whole
-- seconds, the others' at microseconds. The errors name the value:
-- SQLSTATE 22008 is ORA-01841 to the layer, 22Z39 ORA-01839, 22015
-- ORA-01873.
CREATE OR REPLACE FUNCTION oracompat.fetchable_timestamp(v timestamp) RETURNS boolean
  LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF v IS NULL THEN RETURN true; END IF;
  IF NOT isfinite(v) OR v < '4712-01-01 00:00:00 BC' OR v >= '10000-01-01 00:00:00' THEN
    RAISE EXCEPTION '(full) year must be between -4713 and +9999, and not be 0: % is outside the years the gateway holds', v
      USING ERRCODE = '22008';
  END IF;
  IF v >= '1582-10-05' AND v < '1582-10-15' THEN
    RAISE EXCEPTION 'date not valid for month specified: % lies in 1582-10-05..14, the days the calendar skipped', v
      USING ERRCODE = '22Z39';
  END IF;
  RETURN true;
END $$;
ALTER FUNCTION oracompat.fetchable_timestamp(timestamp) OWNER TO CURRENT_USER;

-- `r`, the value `v` as a column of fewer fraction digits rounds it: one the
-- gateway can fetch back, and not carried from 28 February of a year leap in
-- the Julian calendar only onto 1 March, where the gateway's calendar has
-- the 29th.
CREATE OR REPLACE FUNCTION oracompat.fetchable_rounding(v timestamp, r timestamp) RETURNS boolean
  LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  astronomical int;
BEGIN
  IF v IS NULL OR NOT isfinite(v) THEN RETURN oracompat.fetchable_timestamp(v); END IF;
  astronomical := extract(year FROM v)::int + CASE WHEN v < '0001-01-01' THEN 1 ELSE 0 END;
  IF r::date <> v::date AND extract(month FROM v) = 2 AND extract(day FROM v) = 28 AND v < '1583-01-01'
     AND astronomical % 100 = 0 AND astronomical % 400 <> 0 THEN
    RAISE EXCEPTION 'date not valid for month specified: % rounds to % where the gateway''s calendar has 29 February, a leap day of the Julian calendar only', v, r
      USING ERRCODE = '22Z39';
  END IF;
  RETURN oracompat.fetchable_timestamp(r);
END $$;
ALTER FUNCTION oracompat.fetchable_rounding(timestamp, timestamp) OWNER TO CURRENT_USER;

CREATE OR REPLACE FUNCTION oracompat.fetchable_interval(v interval) RETURNS boolean
  LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF v IS NOT NULL AND abs(((extract(year FROM v) * 12 + extract(month FROM v)) * 30 + extract(day FROM v)) * 86400
                           + extract(hour FROM v) * 3600 + extract(minute FROM v) * 60 + extract(second FROM v))
                       >= 86400000000000::numeric THEN
    RAISE EXCEPTION 'the leading precision of the interval is too small: % passes nine digits of days', v
      USING ERRCODE = '22015';
  END IF;
  RETURN true;
END $$;
ALTER FUNCTION oracompat.fetchable_interval(interval) OWNER TO CURRENT_USER;

-- The checking domains only type parameters, never stored data: one whose
-- definition differs from this file's (an older version's, whose comment
-- holds that definition or none) is made again.
CREATE FUNCTION pg_temp.bind_domain_made(name text, definition text) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  IF to_regtype(format('oracompat.%I', name)) IS NOT NULL
     AND obj_description(to_regtype(format('oracompat.%I', name)), 'pg_type') IS DISTINCT FROM definition THEN
    EXECUTE format('DROP DOMAIN oracompat.%I', name);
  END IF;
  PERFORM pg_temp.domain_made(name, definition);
  EXECUTE format('COMMENT ON DOMAIN oracompat.%I IS %L', name, definition);
END $$;

SELECT pg_temp.bind_domain_made('date_bind', 'oracompat.date CHECK (oracompat.fetchable_timestamp(VALUE))');
SELECT pg_temp.bind_domain_made('timestamp_bind', 'timestamp CHECK (oracompat.fetchable_timestamp(VALUE))');
SELECT pg_temp.bind_domain_made('timestamptz_bind', 'timestamptz CHECK (oracompat.fetchable_timestamp(VALUE::timestamp))');
SELECT pg_temp.bind_domain_made('interval_bind', 'interval CHECK (oracompat.fetchable_interval(VALUE))');
-- A column of 0..5 fraction digits rounds what it stores once more; a
-- parameter the layer knows is stored into one (a DATE column: 0) is sent
-- as the domain of that precision, whose check runs on the value as the
-- column rounds it. A timestamp keeps its value, so the check sees where
-- the rounding carried it from; an interval's base type rounds it first.
SELECT pg_temp.bind_domain_made(format('%s_bind_%s', family[1], digits),
                                format(family[2], digits, digits))
  FROM generate_series(0, 5) AS digits,
       (VALUES (ARRAY['timestamp', 'timestamp CHECK (oracompat.fetchable_rounding(VALUE, VALUE::timestamp(%s)))']),
               (ARRAY['timestamptz', 'timestamptz CHECK (oracompat.fetchable_rounding(VALUE::timestamp, '
                                     'VALUE::timestamptz(%s)::timestamp))']),
               (ARRAY['interval', 'interval day to second(%s) CHECK (oracompat.fetchable_interval(VALUE))'])) AS f(family);
-- A parameter a statement may store into a column the layer cannot name
-- (INSERT ... SELECT, an expression, an anonymous block) keeps its value and
-- is checked as every column would store it: a rounding at fewer fraction
-- digits only moves a value further towards the next whole second, so the
-- check at whole seconds covers them all.
SELECT pg_temp.bind_domain_made('timestamp_bind_any', 'timestamp CHECK (oracompat.fetchable_timestamp(VALUE) AND '
                                                      'oracompat.fetchable_rounding(VALUE, VALUE::timestamp(0)))');
SELECT pg_temp.bind_domain_made('timestamptz_bind_any',
                                'timestamptz CHECK (oracompat.fetchable_timestamp(VALUE::timestamp) AND '
                                'oracompat.fetchable_rounding(VALUE::timestamp, VALUE::timestamptz(0)::timestamp))');
SELECT pg_temp.bind_domain_made('interval_bind_any', 'interval CHECK (oracompat.fetchable_interval(VALUE) AND '
                                                     'oracompat.fetchable_interval(VALUE::interval day to second(0)))');

CREATE TABLE IF NOT EXISTS oracompat.dual (dummy varchar(1) NOT NULL);
ALTER TABLE oracompat.dual OWNER TO CURRENT_USER;

-- One row per server session; the layer stores the client identifier as the
-- session's application name and the server process id stands for the SID.
CREATE OR REPLACE VIEW oracompat."v$session" AS
  SELECT pid AS sid, usename AS username, application_name AS client_identifier,
         client_addr AS machine, backend_start AS logon_time, state AS status
    FROM pg_catalog.pg_stat_activity
   WHERE backend_type = 'client backend';
ALTER VIEW oracompat."v$session" OWNER TO CURRENT_USER;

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
ALTER VIEW oracompat.dba_pending_transactions OWNER TO CURRENT_USER;

-- ROWIDs. The layer rewrites a fetched ROWID to oracompat.rowid(tableoid,
-- ctid): a row is named by its table and its position there, since a
-- position alone names a row in each partition or child a table reaches.
-- The layer knows the column by this type and fetches it as the ROWID's
-- text (src/oci/oci_rowid_text.h). The function alone has no search_path
-- of its own: it names its one type in full and nothing else through the
-- path, and a function with settings is never inlined, which would cost a
-- call per fetched row.
DO $$ BEGIN CREATE TYPE oracompat.rowid AS (tableoid oid, ctid tid); EXCEPTION WHEN duplicate_object THEN NULL; END $$;
ALTER TYPE oracompat.rowid OWNER TO CURRENT_USER;
CREATE OR REPLACE FUNCTION oracompat.rowid(oid, tid) RETURNS oracompat.rowid
  LANGUAGE sql IMMUTABLE PARALLEL SAFE AS 'SELECT ROW($1, $2)::oracompat.rowid';
ALTER FUNCTION oracompat.rowid(oid, tid) OWNER TO CURRENT_USER;

-- Inside an anonymous block a ROWID is its text itself, 18 characters of
-- the alphabet below naming the table, file 0, block and item (the layout
-- of oci_rowid_text.h), so a block's ROWID variables, whatever text type
-- they are declared with, and its OUT binds hold what a fetch gives.
-- "ROWID = r" becomes "ctid = rowid_ctid(r) AND tableoid = rowid_table(r)",
-- which finds the one row by a TID scan. Text that is no ROWID (another
-- length, another character) is refused with SQLSTATE 22Z10, ORA-01410 to
-- the layer; a ROWID whose fields name no row gives NULLs, which match
-- nothing. A comparison calls rowid_ctid and rowid_table once, not per
-- row: they need not be inlined.
CREATE OR REPLACE FUNCTION oracompat.rowid_text(tableoid oid, ctid tid) RETURNS text
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE SET search_path = pg_catalog, pg_temp AS $$
  SELECT string_agg(substr('ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/',
                           ((f.v >> (6 * d.k)) & 63)::int + 1, 1), '' ORDER BY f.n, d.k DESC)
    FROM (VALUES (1, $1::bigint, 6), (2, 0::bigint, 3),
                 (3, (($2::text)::point)[0]::bigint, 6), (4, (($2::text)::point)[1]::bigint, 3)) AS f(n, v, w),
         LATERAL generate_series(0, f.w - 1) AS d(k)
$$;
ALTER FUNCTION oracompat.rowid_text(oid, tid) OWNER TO CURRENT_USER;

CREATE OR REPLACE FUNCTION oracompat.rowid_parts(rowid text, OUT tableoid oid, OUT ctid tid)
  LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  trimmed text := rtrim(rowid, ' ');   -- a CHAR variable pads it
  field bigint[] := '{0,0,0,0}';
  width int[] := '{6,3,6,3}';
  at int := 0;
BEGIN
  IF length(trimmed) <> 18 OR trimmed !~ '^[A-Za-z0-9+/]*$' THEN
    RAISE EXCEPTION 'invalid ROWID: ''%'' is no ROWID', left(rowid, 40) USING ERRCODE = '22Z10';
  END IF;
  FOR f IN 1..4 LOOP
    FOR k IN 1..width[f] LOOP
      at := at + 1;
      field[f] := field[f] * 64 + strpos('ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/',
                                         substr(trimmed, at, 1)) - 1;
    END LOOP;
  END LOOP;
  IF field[1] BETWEEN 1 AND 4294967295 AND field[2] = 0 AND field[3] <= 4294967295 AND field[4] <= 65535 THEN
    tableoid := field[1];
    ctid := format('(%s,%s)', field[3], field[4]);
  END IF;
END $$;
ALTER FUNCTION oracompat.rowid_parts(text) OWNER TO CURRENT_USER;
CREATE OR REPLACE FUNCTION oracompat.rowid_ctid(rowid text) RETURNS tid
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE SET search_path = pg_catalog, pg_temp
  AS 'SELECT (oracompat.rowid_parts($1)).ctid';
ALTER FUNCTION oracompat.rowid_ctid(text) OWNER TO CURRENT_USER;
CREATE OR REPLACE FUNCTION oracompat.rowid_table(rowid text) RETURNS oid
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE SET search_path = pg_catalog, pg_temp
  AS 'SELECT (oracompat.rowid_parts($1)).tableoid';
ALTER FUNCTION oracompat.rowid_table(text) OWNER TO CURRENT_USER;

-- What a session keeps of its statements' descriptions (parameter types,
-- column facts) is right while the names it described mean the same
-- objects. Every DDL statement but the making and dropping of the layer's
-- own block procedures (pg_temp.zr_block_<n>) advances ddl_serial, at once
-- and whether or not its transaction commits, and holds a shared advisory
-- lock on key 727170 until its transaction ends. A session keeps a
-- description only when no other session's DDL is under way (it gets that
-- lock exclusively for an instant), marked with the serial it was made
-- under and with its ddl_context(), and each request that may use one
-- checks in its pipeline, after its statement took its tables' locks, that
-- both are still the same (ddl_unchanged). DDL on an object of this schema
-- but its stamps (below) also drops the stamps.
CREATE SEQUENCE IF NOT EXISTS oracompat.ddl_serial;
ALTER SEQUENCE oracompat.ddl_serial OWNER TO CURRENT_USER;
SELECT pg_catalog.nextval('oracompat.ddl_serial');

CREATE OR REPLACE FUNCTION oracompat.ddl_seen() RETURNS event_trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  counted boolean;   -- the DDL advances the serial
  changed boolean;   -- it touched an object of this schema, its stamps aside
  stamp regconfig;
BEGIN
  IF TG_EVENT = 'sql_drop' THEN
    SELECT bool_or(NOT (is_temporary AND object_type = 'procedure'
                        AND object_identity ~ '^pg_temp_[0-9]+\.zr_block_[0-9]+\(')),
           bool_or(schema_name = 'oracompat' AND object_type <> 'text search configuration')
      INTO counted, changed
      FROM pg_event_trigger_dropped_objects();
  ELSE
    -- the session's own temporary schema is named pg_temp here; a DROP
    -- lists nothing here and is seen by sql_drop
    SELECT bool_or(NOT ((schema_name = 'pg_temp' OR schema_name LIKE 'pg\_temp\_%') AND object_type = 'procedure'
                        AND object_identity ~ '^pg_temp_[0-9]+\.zr_block_[0-9]+\(')
                   OR schema_name IS NULL),
           bool_or(schema_name = 'oracompat' AND object_type <> 'text search configuration')
      INTO counted, changed
      FROM pg_event_trigger_ddl_commands();
  END IF;
  IF changed THEN
    FOR stamp IN SELECT oid FROM pg_ts_config
                  WHERE cfgnamespace = 'oracompat'::regnamespace AND cfgname LIKE 'schema\_version\_%' LOOP
      EXECUTE format('DROP TEXT SEARCH CONFIGURATION %s', stamp);
    END LOOP;
  END IF;
  IF NOT coalesce(counted, false) THEN
    RETURN;
  END IF;
  PERFORM pg_advisory_xact_lock_shared(727170);
  PERFORM nextval('oracompat.ddl_serial');
END $$;
ALTER FUNCTION oracompat.ddl_seen() OWNER TO CURRENT_USER;

-- What names mean in this session beside the DDL the serial counts: the
-- schemas its search path names that exist (a SET, RESET or DISCARD, the
-- role's own schema for "$user"; pg_catalog and the temporary schema are
-- searched first unless named), and the number of objects, functions
-- aside, in its temporary schema, which a COMMIT (ON COMMIT DROP) or
-- DISCARD TEMP lowers without any DDL event; a temporary object is made
-- only by DDL the serial counts (the temporary schema itself, made with
-- the first, holds no names before), and a temporary function is never
-- found by a name without its schema. It reads the caller's search path,
-- so it has none of its own and names everything in full, operators too;
-- PL/pgSQL keeps its query's plan for the session, where a SQL function
-- with a subquery would be planned at each call.
CREATE OR REPLACE FUNCTION oracompat.ddl_context() RETURNS text LANGUAGE plpgsql STABLE PARALLEL SAFE AS $$
BEGIN
  RETURN pg_catalog.current_schemas(false)::pg_catalog.text OPERATOR(pg_catalog.||) ' '
         OPERATOR(pg_catalog.||) (SELECT pg_catalog.count(*) FROM pg_catalog.pg_depend
                                   WHERE refclassid OPERATOR(pg_catalog.=) 'pg_catalog.pg_namespace'::pg_catalog.regclass
                                     AND refobjid OPERATOR(pg_catalog.=) pg_catalog.pg_my_temp_schema()
                                     AND classid OPERATOR(pg_catalog.<>) 'pg_catalog.pg_proc'::pg_catalog.regclass);
END $$;
ALTER FUNCTION oracompat.ddl_context() OWNER TO CURRENT_USER;

-- `now`: the caller's ddl_context(), read where the request runs; a NULL
-- `context` checks the serial alone.
DROP FUNCTION IF EXISTS oracompat.ddl_unchanged(bigint);
CREATE OR REPLACE FUNCTION oracompat.ddl_unchanged(serial bigint, context text, now text) RETURNS void
  LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF pg_sequence_last_value('oracompat.ddl_serial'::regclass) IS DISTINCT FROM serial
     OR (context IS NOT NULL AND now IS DISTINCT FROM context) THEN
    RAISE EXCEPTION 'the database''s definitions changed while the statement was described; run it again'
      USING ERRCODE = 'object_not_in_prerequisite_state';
  END IF;
END $$;
ALTER FUNCTION oracompat.ddl_unchanged(bigint, text, text) OWNER TO CURRENT_USER;

-- Privileges are this file's alone: whatever another role granted while it
-- owned an object here (CREATE on the schema above all, which would let any
-- role put names ahead of pg_catalog in the gateway's sessions) is revoked.
DO $$
DECLARE
  granted record;
BEGIN
  FOR granted IN
    WITH objects(kind, name, acl, owner) AS (
      SELECT 'SCHEMA', 'oracompat', nspacl, nspowner FROM pg_namespace WHERE nspname = 'oracompat'
      UNION ALL
      SELECT CASE relkind WHEN 'S' THEN 'SEQUENCE' ELSE 'TABLE' END, oid::regclass::text, relacl, relowner
        FROM pg_class WHERE relnamespace = 'oracompat'::regnamespace AND relkind IN ('r', 'v', 'S')
      UNION ALL
      SELECT 'FUNCTION', oid::regprocedure::text, proacl, proowner
        FROM pg_proc WHERE pronamespace = 'oracompat'::regnamespace
      UNION ALL
      SELECT CASE typtype WHEN 'd' THEN 'DOMAIN' ELSE 'TYPE' END, oid::regtype::text, typacl, typowner
        FROM pg_type WHERE typnamespace = 'oracompat'::regnamespace AND typacl IS NOT NULL)
    SELECT o.kind, o.name, a.privilege_type,
           CASE a.grantee WHEN 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(a.grantee)) END AS grantee
      FROM objects AS o, LATERAL aclexplode(o.acl) AS a
     WHERE a.grantee <> o.owner
       AND NOT (a.grantee = 0 AND (o.kind, a.privilege_type) IN (('SCHEMA', 'USAGE'), ('TABLE', 'SELECT'),
                                                                 ('SEQUENCE', 'SELECT'), ('FUNCTION', 'EXECUTE'),
                                                                 ('DOMAIN', 'USAGE'), ('TYPE', 'USAGE')))
  LOOP
    EXECUTE format('REVOKE %s ON %s %s FROM %s CASCADE', granted.privilege_type, granted.kind, granted.name,
                   granted.grantee);
  END LOOP;
END $$;

GRANT USAGE ON SCHEMA oracompat TO PUBLIC;
GRANT SELECT ON oracompat.dual, oracompat."v$session", oracompat.dba_pending_transactions TO PUBLIC;
GRANT SELECT ON SEQUENCE oracompat.ddl_serial TO PUBLIC;
GRANT USAGE ON TYPE oracompat.rowid TO PUBLIC;

-- Nothing of a role that is not a superuser stays: an object in the schema
-- that this file does not make, or anything hung on the schema's objects (a
-- domain's check, a trigger, rule or default of its table) that uses such a
-- role's function, operator or other object, refuses the install. Checked
-- before the one statement below that could run such code (the INSERT).
DO $$
DECLARE
  here oid := (SELECT oid FROM pg_database WHERE datname = current_database());
  found text;
BEGIN
  SELECT string_agg(format('%s (owner %s)', pg_describe_object(s.classid, s.objid, s.objsubid), r.rolname), ', ')
    INTO found
    FROM pg_shdepend AS s JOIN pg_roles AS r ON r.oid = s.refobjid
   WHERE s.dbid = here AND s.deptype = 'o' AND NOT r.rolsuper
     AND (pg_identify_object(s.classid, s.objid, s.objsubid)).schema = 'oracompat';
  IF found IS NULL THEN
    SELECT string_agg(format('%s uses %s (owner %s)', pg_describe_object(part.classid, part.objid, part.objsubid),
                             pg_describe_object(uses.refclassid, uses.refobjid, uses.refobjsubid), r.rolname), ', ')
      INTO found
      FROM pg_depend AS part
      JOIN pg_depend AS uses ON (uses.classid, uses.objid) = (part.classid, part.objid)
      JOIN pg_shdepend AS s ON (s.classid, s.objid, s.deptype, s.dbid) = (uses.refclassid, uses.refobjid, 'o', here)
      JOIN pg_roles AS r ON r.oid = s.refobjid AND NOT r.rolsuper
     WHERE part.deptype IN ('a', 'i')
       AND ((part.refclassid = 'pg_class'::regclass
             AND part.refobjid IN (SELECT oid FROM pg_class WHERE relnamespace = 'oracompat'::regnamespace))
         OR (part.refclassid = 'pg_type'::regclass
             AND part.refobjid IN (SELECT oid FROM pg_type WHERE typnamespace = 'oracompat'::regnamespace)));
  END IF;
  IF found IS NOT NULL THEN
    RAISE EXCEPTION 'the schema oracompat holds what a role that is not a superuser made and this install does not: %; nothing was installed', found
      USING ERRCODE = 'insufficient_privilege',
            HINT = 'Drop those objects (the role may hold the schema''s objects of an earlier attempt of its own) and run the install again.';
  END IF;
END $$;

INSERT INTO oracompat.dual SELECT 'X' WHERE NOT EXISTS (SELECT 1 FROM oracompat.dual);

CREATE EVENT TRIGGER oracompat_ddl_end ON ddl_command_end EXECUTE FUNCTION oracompat.ddl_seen();
CREATE EVENT TRIGGER oracompat_sql_drop ON sql_drop EXECUTE FUNCTION oracompat.ddl_seen();

-- The stamp, last (see the top): this file's version in place of any other.
-- A copy of the default text search configuration, so a gateway session's
-- text search defaults to what the database's did when it was installed.
DO $$
DECLARE
  copied regconfig := current_setting('default_text_search_config')::regconfig;
  stamp regconfig;
BEGIN
  FOR stamp IN SELECT oid FROM pg_ts_config
                WHERE cfgnamespace = 'oracompat'::regnamespace AND cfgname LIKE 'schema\_version\_%' LOOP
    IF stamp = copied THEN
      copied := 'pg_catalog.simple';
    END IF;
    EXECUTE format('DROP TEXT SEARCH CONFIGURATION %s', stamp);
  END LOOP;
  EXECUTE format('CREATE TEXT SEARCH CONFIGURATION oracompat.schema_version_3 (COPY = %s)', copied);
END $$;
COMMENT ON TEXT SEARCH CONFIGURATION oracompat.schema_version_3 IS
  'The version of the compatibility schema of zrgw''s OCI layer, which its sessions check at logon by naming it as their default_text_search_config';

COMMIT;
