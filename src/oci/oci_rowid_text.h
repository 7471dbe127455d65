/*
 * The text of a ROWID, as the layer fetches it and takes it back in binds.
 *
 * A row is named by its table and its position there (the ctid: block and
 * item), since a position alone names a row in each partition or child a
 * table reaches. The text is 18 characters of the alphabet A-Z a-z 0-9 + /
 * (six bits each, most significant first), laid out as Oracle lays out an
 * extended ROWID, OOOOOOFFFBBBBBBRRR: O the table's oid, F the file (always
 * 0 here, "AAA"), B the block and R the item. Text of that form with a file
 * other than 0, table 0 or values out of the server's range is a ROWID
 * that names no row; text of another length or with another character is
 * no ROWID at all (Oracle's "invalid ROWID" where it is bound).
 *
 * The server's value is the compatibility schema's oracompat.rowid
 * composite. An outer join's missing side gives it as the composite of two
 * NULLs, which the server holds for a value but Oracle gives as NULL.
 */
#pragma once

#include <libpq-fe.h>

#include <string>
#include <string_view>

namespace oci {

inline constexpr size_t kRowidTextLength = 18;

// The ROWID text of row (block, item) of `table`.
std::string rowid_text(Oid table, unsigned long block, unsigned item);

// What a ROWID text names.
enum class RowidRead {
    row,        // a row: the table and the ctid are set
    no_row,     // a ROWID, whose fields name no row here
    malformed,  // no ROWID: another length or a character outside the alphabet
};

// Reads a ROWID text (trailing blanks allowed, as a CHAR bind pads it): the
// table and the ctid as the server writes it, "(block,item)"; InvalidOid
// and "" unless it names a row.
RowidRead rowid_text_read(std::string_view text, Oid& table, std::string& ctid);

// The ROWID text of row `ctid` of `table`, the ctid as the server writes a
// tid, "(block,item)". False when it is not of that form.
bool rowid_text_of_ctid(Oid table, std::string_view ctid, std::string& out);

// The ROWID text of the server's text of the compatibility schema's
// oracompat.rowid composite, "(oid,\"(block,item)\")". False when it is not
// of that form.
bool rowid_text_of_server(std::string_view server, std::string& out);

// Whether the server's text of an oracompat.rowid is the composite of two
// NULLs: an outer join's missing side, whose ROWID is NULL.
inline bool rowid_server_is_null(std::string_view server) { return server == "(,)"; }

}  // namespace oci
