/*
 * Where an INSERT's bind positions go: the statement's table and, for each
 * placeholder in order of appearance (OCIBindByPos counts each occurrence),
 * the column it fills when it stands alone as a VALUES item.
 *
 * Only the form INSERT INTO table (columns) VALUES (items) is taken, with
 * as many items as columns and nothing after the VALUES list; any other text
 * gives no target. Comments, string literals and quoted names are read as
 * the database reads them.
 *
 * Internal to the Oracle backend.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gw_insert {

struct target {
    std::string table;                  // as written, schema included
    std::vector<std::string> positions; // per bind position (from 1 at index 0): its column, or "" for none
};

std::optional<target> match(std::string_view sql);

}  // namespace gw_insert
