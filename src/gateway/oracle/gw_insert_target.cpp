/*
 * The INSERT matcher of gw_insert_target.h: a tokenizer that skips blanks
 * and comments and keeps literals and quoted names whole, and a reader of
 * INSERT INTO name (names) VALUES (items).
 */
#include "gw_insert_target.h"

#include <cctype>

namespace gw_insert {
namespace {

// Splits the statement into a flat token list, then walks that list once from left to right; a
// step that does not find what it needs ends the match with nullopt, so a target is complete or
// absent. Tokens are views into the caller's text and reader_ keeps a reference to the list, so
// both must outlive the walk; the table and column names are copied into the result. The column
// list is gathered first, and the VALUES items are then paired with it by index.
enum class kind { word, quoted, literal, placeholder, punct };

struct token {
    kind k;
    std::string_view text;
};

// Bytes from 0x80 up count as identifier characters, so a name in a multibyte character set stays
// one token. The casts are needed because isalnum is undefined for a negative char.
bool ident_char_(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// The end of a quoted run from its opening quote; a doubled quote stays
// inside. npos when it never closes.
size_t quoted_end_(std::string_view sql, size_t open) {
    const char quote = sql[open];
    for (size_t i = open + 1; i < sql.size(); ++i) {
        if (sql[i] != quote) continue;
        // In 'a''b' the quote at index 2 is followed by another, so both are passed over; the one
        // at index 5 closes the run and 6 is returned.
        if (i + 1 < sql.size() && sql[i + 1] == quote) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return std::string_view::npos;
}

// The tokens of `sql`; nullopt for an unclosed literal, name or comment.
std::optional<std::vector<token>> tokens_(std::string_view sql) {
    std::vector<token> out;
    size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (sql.substr(i, 2) == "--") {
            const size_t end = sql.find('\n', i);
            // Stops on the newline itself, which the next round skips as a blank.
            i = end == std::string_view::npos ? sql.size() : end;
        } else if (sql.substr(i, 2) == "/*") {
            const size_t end = sql.find("*/", i + 2);
            if (end == std::string_view::npos) return std::nullopt;
            i = end + 2;
        } else if (c == '\'' || c == '"') {
            const size_t end = quoted_end_(sql, i);
            if (end == std::string_view::npos) return std::nullopt;
            out.push_back({c == '"' ? kind::quoted : kind::literal, sql.substr(i, end - i)});
            i = end;
        } else if (c == ':' && i + 1 < sql.size() &&
                   (std::isalnum(static_cast<unsigned char>(sql[i + 1])) || sql[i + 1] == '_') &&
                   (i == 0 || sql[i - 1] != ':')) {
            // The second colon of a pair does not get here and becomes punctuation.
            size_t end = i + 1;
            while (end < sql.size() && ident_char_(sql[end])) ++end;
            out.push_back({kind::placeholder, sql.substr(i, end - i)});
            i = end;
        } else if (ident_char_(c)) {
            size_t end = i;
            while (end < sql.size() && ident_char_(sql[end])) ++end;
            // Digits are identifier characters, so numbers are words too: 1.5 gives the three
            // tokens 1, . and 5.
            out.push_back({kind::word, sql.substr(i, end - i)});
            i = end;
        } else {
            out.push_back({kind::punct, sql.substr(i, 1)});
            ++i;
        }
    }
    return out;
}

// Only the token is folded to upper case, so `word` must be passed in upper case. A quoted
// "VALUES" is a name and never matches the keyword.
bool is_word_(const token& t, std::string_view word) {
    if (t.k != kind::word || t.text.size() != word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(t.text[i])) != word[i]) return false;
    return true;
}

bool is_punct_(const token& t, char c) { return t.k == kind::punct && t.text[0] == c; }

bool is_name_(const token& t) { return (t.k == kind::word || t.k == kind::quoted); }

class reader_ {
public:
    explicit reader_(const std::vector<token>& tokens) : tokens_(tokens) {}
    bool done() const { return at_ == tokens_.size(); }
    const token* peek() const { return done() ? nullptr : &tokens_[at_]; }
    // Advances only on a match, so after a false the same token can be tried as something else.
    bool word(std::string_view w) { return !done() && is_word_(tokens_[at_], w) && (++at_, true); }
    bool punct(char c) { return !done() && is_punct_(tokens_[at_], c) && (++at_, true); }
    const token* name() { return !done() && is_name_(tokens_[at_]) ? &tokens_[at_++] : nullptr; }
    const token* any() { return done() ? nullptr : &tokens_[at_++]; }

private:
    const std::vector<token>& tokens_;
    size_t at_ = 0;
};

// name[.name...] as written.
std::optional<std::string> dotted_name_(reader_& r) {
    const token* first = r.name();
    if (first == nullptr) return std::nullopt;
    // Quotes stay in the text and blanks around the dots go: scott . "Emp" becomes scott."Emp",
    // which can be put into another statement as it is.
    std::string out(first->text);
    while (r.punct('.')) {
        const token* next = r.name();
        if (next == nullptr) return std::nullopt;
        out.append(".").append(next->text);
    }
    return out;
}

}  // namespace

std::optional<target> match(std::string_view sql) {
    const std::optional<std::vector<token>> tokens = tokens_(sql);
    if (!tokens) return std::nullopt;
    reader_ r(*tokens);
    if (!r.word("INSERT") || !r.word("INTO")) return std::nullopt;
    target out;
    std::optional<std::string> table = dotted_name_(r);
    // Without a column list there is nothing to pair the items with, so INSERT INTO t VALUES (...)
    // gives no target.
    if (!table || !r.punct('(')) return std::nullopt;
    out.table = std::move(*table);
    std::vector<std::string> columns;
    do {
        const token* column = r.name();
        if (column == nullptr) return std::nullopt;
        columns.emplace_back(column->text);
    } while (r.punct(','));
    if (!r.punct(')') || !r.word("VALUES") || !r.punct('(')) return std::nullopt;

    // Items at depth 0; an item of one placeholder names its column.
    size_t item = 0, item_tokens = 0;
    int depth = 0;
    int64_t lone_position = -1;  // the position of the item's placeholder while it is its only token
    for (;;) {
        const token* t = r.any();
        if (t == nullptr) return std::nullopt;
        // Tested before depth changes, so the parenthesis that ends a call such as f(:2) is still
        // at depth 1 and does not close the list.
        const bool closes = depth == 0 && is_punct_(*t, ')');
        if (closes || (depth == 0 && is_punct_(*t, ','))) {
            // Refuses an empty item, and keeps `item` within `columns` for the lookup below.
            if (item_tokens == 0 || item >= columns.size()) return std::nullopt;
            // With columns (a, b, c) and VALUES (:1, f(:2), :3) the positions become a, "" and c:
            // the second item has four tokens, so its placeholder keeps the empty name.
            if (item_tokens == 1 && lone_position >= 0) out.positions[static_cast<size_t>(lone_position)] = columns[item];
            ++item;
            item_tokens = 0;
            lone_position = -1;
            if (closes) break;
            continue;
        }
        if (is_punct_(*t, '(')) ++depth;
        if (is_punct_(*t, ')')) --depth;
        ++item_tokens;
        if (t->k == kind::placeholder) {
            // Each occurrence takes a slot, nested or repeated ones included, so the index stays
            // the bind position less 1.
            out.positions.emplace_back();
            // Only a placeholder that opens its item is a candidate; for :1 + 1 the token count at
            // the item's end rules it out again.
            if (item_tokens == 1) lone_position = static_cast<int64_t>(out.positions.size() - 1);
        }
    }
    // Fewer items than columns, or text after the list such as a RETURNING clause or a semicolon,
    // gives no target.
    if (item != columns.size() || !r.done()) return std::nullopt;
    return out;
}

}  // namespace gw_insert
