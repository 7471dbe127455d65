/*
 * The SQL scanner: one pass over the text that copies it and rewrites what
 * the server would read differently, plus a word reader for the leading
 * keywords. A ':' is a placeholder only when a letter or digit follows and
 * it is not part of '::' (a cast) or ':=' (an assignment).
 */
#include "oci_sql.h"

#include <cctype>
#include <cstring>
#include <map>

namespace oci {

namespace {

bool ident_char_(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' ||
           static_cast<unsigned char>(c) >= 0x80;
}

std::string upper_(std::string_view word) {
    std::string out(word);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Reads the words of a text, skipping blanks and comments, for keyword checks.
class WordReader_ {
public:
    explicit WordReader_(std::string_view text) : text_(text) {}

    // The next word in upper case, or a one-character token; "" at the end.
    std::string next() {
        skip_blank_();
        if (pos_ >= text_.size()) return {};
        size_t start = pos_;
        if (!ident_char_(text_[pos_])) return std::string(1, text_[pos_++]);
        while (pos_ < text_.size() && ident_char_(text_[pos_])) ++pos_;
        return upper_(text_.substr(start, pos_ - start));
    }
    // A quoted '...' value or a bare word, as written.
    std::string value() {
        skip_blank_();
        if (pos_ < text_.size() && text_[pos_] == '\'') {
            std::string out;
            for (++pos_; pos_ < text_.size(); ++pos_) {
                if (text_[pos_] == '\'') {
                    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                        out.push_back('\'');
                        ++pos_;
                        continue;
                    }
                    ++pos_;
                    return out;
                }
                out.push_back(text_[pos_]);
            }
            return out;
        }
        size_t start = pos_;
        while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        return std::string(text_.substr(start, pos_ - start));
    }
    bool at_end() {
        skip_blank_();
        return pos_ >= text_.size() || (text_[pos_] == ';' && pos_ + 1 == text_.size());
    }

private:
    void skip_blank_() {
        for (;;) {
            while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
            if (text_.substr(pos_, 2) == "--") {
                size_t end = text_.find('\n', pos_);
                pos_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else if (text_.substr(pos_, 2) == "/*") {
                size_t end = text_.find("*/", pos_ + 2);
                pos_ = end == std::string_view::npos ? text_.size() : end + 2;
            } else {
                return;
            }
        }
    }
    std::string_view text_;
    size_t pos_ = 0;
};

ub2 stmt_type_for_(const std::string& keyword) {
    struct Row {
        const char* keyword;
        ub2 type;
    };
    static constexpr Row kRows[] = {
        {"SELECT", OCI_STMT_SELECT}, {"WITH", OCI_STMT_SELECT},    {"UPDATE", OCI_STMT_UPDATE},
        {"DELETE", OCI_STMT_DELETE}, {"INSERT", OCI_STMT_INSERT},  {"CREATE", OCI_STMT_CREATE},
        {"DROP", OCI_STMT_DROP},     {"ALTER", OCI_STMT_ALTER},    {"BEGIN", OCI_STMT_BEGIN},
        {"DECLARE", OCI_STMT_DECLARE}, {"CALL", OCI_STMT_CALL},    {"MERGE", OCI_STMT_MERGE},
    };
    for (const Row& row : kRows)
        if (keyword == row.keyword) return row.type;
    return OCI_STMT_UNKNOWN;
}

// ALTER SESSION SET NLS_a = v [NLS_b = v ...]: true with the settings when
// every name is an NLS parameter.
bool read_nls_settings_(std::string_view text, SqlText& out) {
    WordReader_ words(text);
    if (words.next() != "ALTER" || words.next() != "SESSION" || words.next() != "SET") return false;
    std::vector<std::pair<std::string, std::string>> settings;
    while (!words.at_end()) {
        std::string name = words.next();
        if (name.rfind("NLS_", 0) != 0 || words.next() != "=") return false;
        settings.emplace_back(name, words.value());
    }
    if (settings.empty()) return false;
    out.nls_settings = std::move(settings);
    return true;
}

// The end of an E'...' escape string whose body starts at `from`: a
// backslash escapes the next character, a doubled quote stays inside.
size_t escape_string_end_(std::string_view text, size_t from) {
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '\'') {
            if (i + 1 < text.size() && text[i + 1] == '\'') {
                ++i;
                continue;
            }
            return i + 1;
        }
    }
    return text.size();
}

// Whether a placeholder starts at `i`: a ':' that a letter, digit or '_'
// follows and that is not part of '::' or ':='.
bool placeholder_at_(std::string_view text, size_t i) {
    return text[i] == ':' && i + 1 < text.size() && text[i + 1] != ':' && text[i + 1] != '=' &&
           (i == 0 || text[i - 1] != ':') &&
           (std::isalnum(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '_');
}

// The start of the placeholder in "= :name" from `at` (blanks allowed
// around '='), or npos.
size_t compared_placeholder_(std::string_view text, size_t at) {
    const auto blanks = [&](size_t i) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        return i;
    };
    at = blanks(at);
    if (at >= text.size() || text[at] != '=') return std::string_view::npos;
    at = blanks(at + 1);
    return at < text.size() && placeholder_at_(text, at) ? at : std::string_view::npos;
}

// Where the qualifier ("t.", "s.\"T\".") that `dst` ends with starts.
size_t qualifier_start_(const std::string& dst) {
    size_t at = dst.size();
    while (at > 0 && dst[at - 1] == '.') {
        --at;
        if (at > 0 && dst[at - 1] == '"') {
            const size_t open = at >= 2 ? dst.rfind('"', at - 2) : std::string::npos;
            if (open == std::string::npos) return at + 1;
            at = open;
        } else {
            while (at > 0 && ident_char_(dst[at - 1])) --at;
        }
    }
    return at;
}

// Copies the text, rewriting placeholders and rowid; counts bind positions.
// With `by_name`, every occurrence of one placeholder name is one position.
// Outside blocks, "[q.]ROWID = :p" becomes a test of the table as well as
// the position, "([q.]ctid = $p AND [q.]tableoid = COALESCE($t, [q.]tableoid))",
// where $t, numbered after the placeholders, carries the table a bound
// ROWID names (see SqlText::rowid_tables).
void rewrite_(std::string_view text, SqlText& out, bool by_name) {
    std::string& dst = out.server_text;
    dst.reserve(text.size() + 16);
    std::string previous_word;
    std::map<std::string, ub4> positions;
    // Where the number of each ROWID's table parameter goes in `dst`.
    std::vector<size_t> table_numbers;
    int depth = 0;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        char c = text[i];
        if ((c == 'E' || c == 'e') && i + 1 < n && text[i + 1] == '\'' && (i == 0 || !ident_char_(text[i - 1]))) {
            const size_t end = escape_string_end_(text, i + 2);
            dst.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        if (c == '\'' || c == '"') {   // literal or quoted identifier; a doubled quote stays inside
            size_t end = i + 1;
            while (end < n) {
                if (text[end] == c) {
                    if (end + 1 < n && text[end + 1] == c) {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            end = end < n ? end + 1 : n;
            dst.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        if (text.substr(i, 2) == "--") {
            size_t end = text.find('\n', i);
            end = end == std::string_view::npos ? n : end;
            dst.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        if (text.substr(i, 2) == "/*") {
            size_t end = text.find("*/", i + 2);
            end = end == std::string_view::npos ? n : end + 2;
            dst.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        if (c == '$' && (i == 0 || !ident_char_(text[i - 1]))) {   // $tag$ ... $tag$
            size_t tag_end = i + 1;
            while (tag_end < n && (std::isalnum(static_cast<unsigned char>(text[tag_end])) || text[tag_end] == '_'))
                ++tag_end;
            if (tag_end < n && text[tag_end] == '$') {
                std::string_view tag = text.substr(i, tag_end - i + 1);
                size_t close = text.find(tag, tag_end + 1);
                size_t end = close == std::string_view::npos ? n : close + tag.size();
                dst.append(text.substr(i, end - i));
                i = end;
                continue;
            }
        }
        if (placeholder_at_(text, i)) {
            size_t end = i + 1;
            while (end < n && ident_char_(text[end])) ++end;
            ub4 position = by_name ? positions.emplace(upper_(text.substr(i + 1, end - i - 1)), out.bind_count + 1)
                                         .first->second
                                   : out.bind_count + 1;
            if (position > out.bind_count) out.bind_count = position;
            out.placeholders.emplace_back(dst.size(), position);
            dst += "$" + std::to_string(position);
            i = end;
            continue;
        }
        if (ident_char_(c) && (i == 0 || !ident_char_(text[i - 1]))) {
            size_t end = i;
            while (end < n && ident_char_(text[end])) ++end;
            std::string word = upper_(text.substr(i, end - i));
            if (word == "FROM" && depth == 0 && out.from_offset == std::string::npos) out.from_offset = dst.size();
            if (word == "RETURNING") out.returning = true;
            const size_t compared = word == "ROWID" && !by_name ? compared_placeholder_(text, end) : std::string_view::npos;
            if (compared != std::string_view::npos) {
                const size_t qualifier = qualifier_start_(dst);
                const std::string prefix = dst.substr(qualifier);
                dst.insert(qualifier, "(");
                if (out.from_offset != std::string::npos && out.from_offset >= qualifier) ++out.from_offset;
                size_t name_end = compared + 1;
                while (name_end < n && ident_char_(text[name_end])) ++name_end;
                out.rowid_tables.push_back(out.bind_count);
                dst += "ctid = ";
                out.placeholders.emplace_back(dst.size(), ++out.bind_count);
                dst += "$" + std::to_string(out.bind_count) + " AND " + prefix + "tableoid = COALESCE($";
                table_numbers.push_back(dst.size());
                dst += ", " + prefix + "tableoid))";
                previous_word = word;
                i = name_end;
                continue;
            }
            if (word == "ROWID") dst += "ctid";
            else dst.append(text.substr(i, end - i));
            if (previous_word == "FOR" && (word == "UPDATE" || word == "SHARE" || word == "NO" || word == "KEY"))
                out.locks_rows = true;
            previous_word = word;
            i = end;
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')') --depth;
        dst.push_back(c);
        ++i;
    }
    // Last first, so the offsets before stay right.
    for (size_t k = table_numbers.size(); k-- > 0;) {
        const std::string number = std::to_string(out.bind_count + 1 + k);
        dst.insert(table_numbers[k], number);
        if (out.from_offset != std::string::npos && table_numbers[k] < out.from_offset) out.from_offset += number.size();
        for (auto& placeholder : out.placeholders)
            if (placeholder.first > table_numbers[k]) placeholder.first += number.size();
    }
}

}  // namespace

SqlText sql_analyse(std::string_view text) {
    SqlText out;
    WordReader_ words(text);
    std::string first = words.next();
    while (first == "(") first = words.next();
    out.stmt_type = stmt_type_for_(first);

    if (first == "ALTER" && read_nls_settings_(text, out)) {
        out.action = SqlAction::nls_settings;
        return out;
    }
    if (first == "BEGIN" || first == "DECLARE") {
        out.action = SqlAction::plsql_block;
        rewrite_(text, out, true);
        return out;
    }
    if (first == "COMMIT" || first == "ROLLBACK") {
        std::string second = words.next();
        if (second == "WORK") second = words.next();
        bool alone = second.empty() || (second == ";" && words.next().empty());
        if (alone) {
            out.action = first == "COMMIT" ? SqlAction::commit : SqlAction::rollback;
            return out;
        }
        if (first == "ROLLBACK" && second == "TO") out.action = SqlAction::savepoint;
    }
    if (first == "SAVEPOINT" || first == "RELEASE") out.action = SqlAction::savepoint;
    if (out.action == SqlAction::savepoint) {
        out.sets_savepoint = first == "SAVEPOINT";
        out.releases_savepoint = first == "RELEASE";
        std::string name = words.next();
        if (name == "SAVEPOINT" && !out.sets_savepoint) name = words.next();
        const bool plain = !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
        if (plain && words.at_end()) out.savepoint_name = name;
    }
    rewrite_(text, out, false);
    return out;
}

}  // namespace oci
