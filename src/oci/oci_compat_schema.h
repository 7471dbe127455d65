/*
 * The version of the compatibility schema (src/oci/compat_schema.sql) that
 * this layer needs, and how a logon checks it.
 *
 * The install writes the version as a stamp, the text search configuration
 * named below. Every session names it as its default_text_search_config
 * among the options of its startup message, and the server looks that name
 * up while it starts the session: a database without the schema, or with
 * another version (an older install, or one changed by hand, which drops
 * the stamp), refuses the connection, and the check costs the logon no
 * round trip. A change to the schema that the layer relies on raises the
 * version here and in the file together.
 */
#pragma once

namespace oci {

inline constexpr const char* kCompatSchemaStamp = "oracompat.schema_version_3";
// What installs it, as the operator runs it: followed by the database's name.
inline constexpr const char* kCompatSchemaInstall = "scripts/install-compat-schema";

}  // namespace oci
