/*
 * The text of a ROWID, as the layer fetches it and takes it back in binds.
 *
 * A row is named by its table and its position there (the ctid: block and
 * item), since a position alone names a row in each partition or child a
 * table reaches. The text is 18 characters of the alphabet A-Z a-z 0-9 + /
 * (six bits each, most significant first), laid out as Oracle lays out an
 * extended ROWID, OOOOOOFFFBBBBBBRRR: O the table's oid, F the file (always
 * 0 here, "AAA"), B the block and R the item. Text of another length, of
 * other characters, with a file other than 0 or values out of range names
 * no row.
 */
#pragma once

#include <libpq-fe.h>

#include <string>
#include <string_view>

namespace oci {

inline constexpr size_t kRowidTextLength = 18;

// The ROWID text of row (block, item) of `table`.
std::string rowid_text(Oid table, unsigned long block, unsigned item);

// Reads a ROWID text (trailing blanks allowed, as a CHAR bind pads it): the
// table and the ctid as the server writes it, "(block,item)". False when
// the text names no row.
bool rowid_text_read(std::string_view text, Oid& table, std::string& ctid);

// The ROWID text of the server's text of the compatibility schema's
// oracompat.rowid composite, "(oid,\"(block,item)\")". False when it is not
// of that form.
bool rowid_text_of_server(std::string_view server, std::string& out);

}  // namespace oci
