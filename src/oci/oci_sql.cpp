/*
 * What the layer reads in an Oracle SQL text (oci_sql.h): the leading
 * keywords, and the rewrites the server needs, each a rule over the
 * scanner's tokens (oci_sql_scan.h), so nothing inside a literal, a quoted
 * name or a comment is ever taken for code.
 *
 * A ROWID names one row of one table: a position (ctid) is unique only
 * within one table, and a table reaches the rows of its partitions and
 * children too. Rules, applied in one pass that copies every other token:
 *   - a placeholder (:1, :name) becomes $n;
 *   - "[q.]ROWID = :p" (or ":p = [q.]ROWID") becomes
 *     "([q.]ctid = $p AND [q.]tableoid = $t)", the ROWID bound as the
 *     layer reads it (oci_rowid_text.h);
 *   - any other [q.]ROWID becomes the compatibility schema's
 *     oracompat.rowid([q.]tableoid, [q.]ctid), which the layer fetches as
 *     the ROWID's text.
 * In an anonymous block a ROWID is that text itself, on the server, so a
 * block's variables and OUT binds hold what a fetch gives and compare as
 * it does:
 *   - ROWID as the type of a declaration ("r ROWID;") is pg_catalog.text;
 *   - "[q.]ROWID = x" (or "x = [q.]ROWID"), x a placeholder or a variable
 *     (a name the block's DECLARE or a FOR loop declares, or a field of
 *     one), becomes "([q.]ctid = oracompat.rowid_ctid(x) AND
 *     [q.]tableoid = oracompat.rowid_table(x))", a TID scan of that row,
 *     when no operator next to it binds tighter than "=";
 *   - "v.ROWID", v a variable, is a record's field and stays as it is;
 *   - any other [q.]ROWID becomes oracompat.rowid_text([q.]tableoid,
 *     [q.]ctid), named rowid when it stands alone in a select or RETURNING
 *     list, so a cursor loop's record has the field (compat_schema.sql).
 * A variable of another type takes the text as that type converts it: a
 * tid variable refuses it. The qualifier q is any chain of names and quoted
 * names with its dots.
 */
#include "oci_sql.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "oci_sql_scan.h"

namespace oci {

namespace {

using Kind = SqlToken::Kind;
using Tokens = std::vector<SqlToken>;

// Reads the significant tokens in order, for keyword checks.
class Significant_ {
public:
    explicit Significant_(const Tokens& tokens) : tokens_(tokens) {}

    // The next word in upper case, or another token's text; "" at the end.
    std::string next() {
        const SqlToken* token = next_token();
        if (token == nullptr) return {};
        return token->kind == Kind::word ? token->upper() : std::string(token->text);
    }
    const SqlToken* next_token() {
        skip_();
        return at_ < tokens_.size() ? &tokens_[at_++] : nullptr;
    }
    // Nothing but a closing ';' is left.
    bool at_end() {
        skip_();
        if (at_ < tokens_.size() && tokens_[at_].is_symbol(';')) {
            size_t after = at_ + 1;
            while (after < tokens_.size() && !tokens_[after].significant()) ++after;
            return after == tokens_.size();
        }
        return at_ >= tokens_.size();
    }

private:
    void skip_() {
        while (at_ < tokens_.size() && !tokens_[at_].significant()) ++at_;
    }
    const Tokens& tokens_;
    size_t at_ = 0;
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
bool read_nls_settings_(const Tokens& tokens, SqlText& out) {
    Significant_ words(tokens);
    if (words.next() != "ALTER" || words.next() != "SESSION" || words.next() != "SET") return false;
    std::vector<std::pair<std::string, std::string>> settings;
    while (!words.at_end()) {
        std::string name = words.next();
        if (name.rfind("NLS_", 0) != 0 || words.next() != "=") return false;
        const SqlToken* value = words.next_token();
        if (value == nullptr) return false;
        settings.emplace_back(name, value->value());
    }
    if (settings.empty()) return false;
    out.nls_settings = std::move(settings);
    return true;
}

// The statements after `first` that end the transaction block or leave a
// prepared one (oci_sql.h's actions commit, rollback and two_phase): true
// with the action set. Anything else that starts with these words goes to
// the server, whose grammar answers it.
bool read_transaction_end_(const std::string& first, Significant_& words, SqlText& out) {
    std::string next = words.next();
    if ((first == "PREPARE" && next == "TRANSACTION") ||
        ((first == "COMMIT" || first == "ROLLBACK") && next == "PREPARED")) {
        out.action = SqlAction::two_phase;
        return true;
    }
    if (first == "PREPARE") return false;
    if (next == "WORK" || next == "TRANSACTION") next = words.next();
    bool chain = false;
    if (next == "AND") {
        next = words.next();
        chain = next != "NO";
        if (!chain) next = words.next();
        if (next != "CHAIN") return false;
        next = words.next();
    }
    if (!next.empty() && !(next == ";" && words.at_end())) return false;
    out.action = first == "COMMIT" || first == "END" ? SqlAction::commit : SqlAction::rollback;
    out.chain = chain;
    return true;
}

// The rewrite of one statement's tokens into SqlText::server_text; `block`:
// an anonymous block's body, whose placeholders are named and whose
// ROWIDs follow the block rules (the file's comment).
class Rewrite_ {
public:
    Rewrite_(const Tokens& tokens, SqlText& out, bool block) : tokens_(tokens), out_(out), block_(block) {
        // Positions count placeholders in order; the ROWIDs' tables follow them.
        if (!block)
            for (const SqlToken& token : tokens) out_.bind_count += token.kind == Kind::placeholder;
    }

    void run() {
        out_.server_text.reserve(tokens_.empty() ? 0 : tokens_.back().text.end() - tokens_.front().text.begin() + 16);
        for (size_t i = 0; i < tokens_.size();) i = step_(i);
    }

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // The first significant token at or after `i`; the size at the end.
    size_t significant_(size_t i) const {
        while (i < tokens_.size() && !tokens_[i].significant()) ++i;
        return i;
    }
    bool symbol_at_(size_t i, char c) const { return i < tokens_.size() && tokens_[i].is_symbol(c); }
    bool placeholder_at_(size_t i) const { return i < tokens_.size() && tokens_[i].kind == Kind::placeholder; }
    bool word_at_(size_t i, const char* word) const {
        return i < tokens_.size() && tokens_[i].kind == Kind::word && tokens_[i].upper() == word;
    }
    bool name_at_(size_t i) const {
        return i < tokens_.size() && (tokens_[i].kind == Kind::word || tokens_[i].kind == Kind::quoted_name);
    }

    // A name as PL/pgSQL holds it: a word folded to lower case, a quoted
    // name without its quotes.
    static std::string name_of_(const SqlToken& token) {
        std::string name;
        if (token.kind == Kind::word) {
            for (char c : token.text) name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        } else if (token.text.size() >= 2) {
            for (size_t k = 1; k + 1 < token.text.size(); ++k) {
                name.push_back(token.text[k]);
                if (token.text[k] == '"') ++k;   // "" stands for one quote
            }
        }
        return name;
    }

    // When a chain "[q.]ROWID" starts at `i`, the index of its ROWID word.
    // A chain found to hold none holds none from any of its names on either:
    // each name of a long chain "a.a.a..." is not walked to its end again.
    size_t rowid_word_(size_t i) {
        if (i >= no_rowid_.first && i < no_rowid_.second) return kNone;
        const size_t first = i;
        while (i < tokens_.size()) {
            const SqlToken& token = tokens_[i];
            if (token.kind == Kind::word && token.upper() == "ROWID") return i;
            if (!name_at_(i)) break;
            const size_t dot = significant_(i + 1);
            if (!symbol_at_(dot, '.')) break;
            i = significant_(dot + 1);
        }
        if (i > first) no_rowid_ = {first, i};
        return kNone;
    }
    // The qualifier's text, dots included, of the chain from `first` to its ROWID word.
    std::string qualifier_(size_t first, size_t rowid) const {
        std::string text;
        for (size_t i = first; i < rowid; ++i) text += tokens_[i].text;
        return text;
    }

    // Copies or rewrites the token at `i`; answers where the next step starts.
    size_t step_(size_t i) {
        const SqlToken& token = tokens_[i];
        if (!token.significant()) {
            out_.server_text += token.text;
            return i + 1;
        }
        size_t next = block_ ? block_rule_(i) : sql_rule_(i);
        if (next == kNone) next = copy_(i);
        if (block_) block_note_(i);
        for (size_t k = next; k-- > i;)
            if (tokens_[k].significant()) {
                previous_ = k;
                break;
            }
        return next;
    }

    // The rules outside anonymous blocks; kNone when none applies at `i`.
    size_t sql_rule_(size_t i) {
        if (placeholder_at_(i)) {   // ":p = [q.]ROWID"
            const size_t sign = significant_(i + 1);
            const size_t chain = symbol_at_(sign, '=') ? significant_(sign + 1) : kNone;
            const size_t rowid = chain != kNone ? rowid_word_(chain) : kNone;
            if (rowid == kNone) return kNone;
            compared_rowid_(tokens_[i], qualifier_(chain, rowid));
            return rowid + 1;
        }
        const size_t rowid = rowid_word_(i);
        if (rowid == kNone) return kNone;
        const std::string qualifier = qualifier_(i, rowid);
        const size_t sign = significant_(rowid + 1);
        const size_t compared = symbol_at_(sign, '=') ? significant_(sign + 1) : kNone;
        if (placeholder_at_(compared)) {   // "[q.]ROWID = :p"
            compared_rowid_(tokens_[compared], qualifier);
            return compared + 1;
        }
        out_.server_text += "oracompat.rowid(" + qualifier + "tableoid, " + qualifier + "ctid)";
        previous_word_ = "ROWID";
        return rowid + 1;
    }

    // The rules inside anonymous blocks; kNone when none applies at `i`.
    size_t block_rule_(size_t i) {
        if (declaring_ && (declared_items_ == 1 || (declared_items_ == 2 && constant_)) && word_at_(i, "ROWID")) {
            out_.server_text += "pg_catalog.text";   // a ROWID variable holds the ROWID's text
            return i + 1;
        }
        // "X = [q.]ROWID", X a placeholder or a variable.
        if (const size_t end = operand_end_(i); end != kNone && bounded_before_()) {
            const size_t sign = significant_(end);
            const size_t chain = symbol_at_(sign, '=') ? significant_(sign + 1) : kNone;
            const size_t rowid = chain != kNone && !variable_at_(chain) ? rowid_word_(chain) : kNone;
            if (rowid != kNone && bounded_after_(rowid + 1)) {
                block_compared_(qualifier_(chain, rowid), i, end);
                return rowid + 1;
            }
        }
        const size_t rowid = rowid_word_(i);
        if (rowid == kNone) return kNone;
        if (variable_at_(i)) {   // a record's field named rowid, as it is
            for (size_t k = i; k <= rowid; ++k) out_.server_text += tokens_[k].text;
            return rowid + 1;
        }
        const std::string qualifier = qualifier_(i, rowid);
        // "[q.]ROWID = X"
        const size_t sign = significant_(rowid + 1);
        const size_t operand = symbol_at_(sign, '=') ? significant_(sign + 1) : kNone;
        const size_t end = operand != kNone ? operand_end_(operand) : kNone;
        if (end != kNone && bounded_before_() && bounded_after_(end)) {
            block_compared_(qualifier, operand, end);
            return end;
        }
        out_.server_text += "oracompat.rowid_text(" + qualifier + "tableoid, " + qualifier + "ctid)";
        if (listed_item_(rowid + 1)) out_.server_text += " AS rowid";   // a cursor's record names it so
        return rowid + 1;
    }

    // Whether a name chain at `i` starts with a variable of the block.
    bool variable_at_(size_t i) const { return name_at_(i) && variables_.count(name_of_(tokens_[i])) != 0; }

    // Where an operand a ROWID may be compared with ends: after a
    // placeholder, or after a chain of names (a record's field) that starts
    // with a variable; kNone when there is none at `i`.
    // A chain walked once is not walked again from a later name of it.
    size_t operand_end_(size_t i) {
        if (placeholder_at_(i)) return i + 1;
        if (!variable_at_(i)) return kNone;
        if (i >= operand_seen_.first && i < operand_seen_.second) return operand_seen_.second;
        const size_t first = i;
        for (;;) {
            const size_t dot = significant_(i + 1);
            if (!symbol_at_(dot, '.') || !name_at_(significant_(dot + 1))) {
                operand_seen_ = {first, i + 1};
                return i + 1;
            }
            i = significant_(dot + 1);
        }
    }
    // Whether nothing before the current step or after `at` binds tighter
    // than "=" to the compared operands: a word, a parenthesis, a comma or a
    // semicolon is there, or nothing.
    bool bounded_before_() const {
        if (previous_ == kNone) return true;
        const SqlToken& token = tokens_[previous_];
        return token.kind == Kind::word || token.is_symbol('(') || token.is_symbol(',') || token.is_symbol(';');
    }
    bool bounded_after_(size_t at) const {
        const size_t next = significant_(at);
        if (next >= tokens_.size()) return true;
        const SqlToken& token = tokens_[next];
        return token.kind == Kind::word || token.is_symbol(')') || token.is_symbol(',') || token.is_symbol(';');
    }
    // Whether the ROWID chain just read, ending before `at`, is a whole item
    // of a select list or a RETURNING list.
    bool listed_item_(size_t at) const {
        if (!listing_at_(depth_) || previous_ == kNone) return false;
        const SqlToken& before = tokens_[previous_];
        const std::string word = before.upper();
        if (!before.is_symbol(',') && word != "SELECT" && word != "DISTINCT" && word != "ALL" && word != "RETURNING")
            return false;
        const size_t next = significant_(at);
        return next >= tokens_.size() || symbol_at_(next, ',') || symbol_at_(next, ';') || symbol_at_(next, ')') ||
               word_at_(next, "FROM") || word_at_(next, "INTO");
    }
    bool listing_at_(int depth) const {
        return depth >= 0 && static_cast<size_t>(depth) < listing_.size() && listing_[static_cast<size_t>(depth)];
    }

    // "ROWID = X" in a block: X's ROWID text read for a TID scan of the row
    // and its table.
    void block_compared_(const std::string& qualifier, size_t operand, size_t end) {
        out_.server_text += "(" + qualifier + "ctid = oracompat.rowid_ctid(";
        operand_text_(operand, end);
        out_.server_text += ") AND " + qualifier + "tableoid = oracompat.rowid_table(";
        operand_text_(operand, end);
        out_.server_text += "))";
        previous_word_ = "ROWID";
    }
    void operand_text_(size_t operand, size_t end) {
        if (placeholder_at_(operand)) {
            placeholder_(tokens_[operand]);
            return;
        }
        for (size_t k = operand; k < end; ++k) out_.server_text += tokens_[k].text;
    }

    // Copies the token at `i`, a placeholder numbered.
    size_t copy_(size_t i) {
        const SqlToken& token = tokens_[i];
        if (token.kind == Kind::placeholder) {
            placeholder_(token);
            return i + 1;
        }
        if (token.kind == Kind::word) keyword_(token.upper());
        if (token.is_symbol('(')) ++depth_;
        if (token.is_symbol(')')) --depth_;
        out_.server_text += token.text;
        return i + 1;
    }

    // What a word tells of the statement: its top-level FROM, a RETURNING
    // clause, a locking clause.
    void keyword_(const std::string& word) {
        if (word == "FROM" && depth_ == 0 && out_.from_offset == std::string::npos)
            out_.from_offset = out_.server_text.size();
        if (word == "RETURNING") out_.returning = true;
        if (previous_word_ == "FOR" && (word == "UPDATE" || word == "SHARE" || word == "NO" || word == "KEY"))
            out_.locks_rows = true;
        previous_word_ = word;
    }

    // What a block's token tells of its variables and lists: the names its
    // DECLARE sections and FOR loops declare, where a declaration's type
    // stands, and which parenthesis level reads a select or RETURNING list.
    void block_note_(size_t i) {
        const SqlToken& token = tokens_[i];
        const std::string word = token.upper();
        const size_t level = static_cast<size_t>(std::max(depth_, 0));   // copy_ counted a parenthesis here already
        if (listing_.size() <= level) listing_.resize(level + 1);
        static constexpr const char* kListEnds[] = {"FROM",  "INTO",  "WHERE", "GROUP", "ORDER",     "HAVING", "WINDOW",
                                                    "LIMIT", "OFFSET", "FETCH", "UNION", "INTERSECT", "EXCEPT", "FOR"};
        if (token.is_symbol('(')) listing_[level] = false;
        if (word == "SELECT" || word == "RETURNING") listing_[level] = true;
        for (const char* end : kListEnds)
            if (word == end) listing_[level] = false;
        if (token.is_symbol(';')) listing_[level] = false;   // a level opened later starts afresh

        if (word == "DECLARE") {
            declaring_ = true;
            declared_items_ = 0;
            constant_ = false;
            return;
        }
        if (word == "BEGIN") declaring_ = false;
        if (declaring_) {
            if (token.is_symbol(';')) {
                declared_items_ = 0;
                constant_ = false;
                return;
            }
            if (declared_items_ == 0 && name_at_(i)) variables_.insert(name_of_(token));
            if (declared_items_ == 1 && word == "CONSTANT") constant_ = true;
            ++declared_items_;
            return;
        }
        if (word == "FOR") {   // FOR name IN ...
            const size_t name = significant_(i + 1);
            if (name_at_(name) && word_at_(significant_(name + 1), "IN")) variables_.insert(name_of_(tokens_[name]));
        }
    }

    void placeholder_(const SqlToken& token) {
        ub4 position = ++positional_;
        if (block_) {
            SqlToken name{Kind::word, token.text.substr(1)};
            position = positions_.emplace(name.upper(), out_.bind_count + 1).first->second;
            if (position > out_.bind_count) out_.bind_count = position;
        }
        out_.placeholders.emplace_back(out_.server_text.size(), position);
        out_.server_text += "$" + std::to_string(position);
    }

    void compared_rowid_(const SqlToken& placeholder, const std::string& qualifier) {
        out_.server_text += "(" + qualifier + "ctid = ";
        out_.rowid_tables.push_back(positional_);   // the bind position about to be numbered, from 0
        placeholder_(placeholder);
        const ub4 table = out_.bind_count + static_cast<ub4>(out_.rowid_tables.size());
        out_.server_text += " AND " + qualifier + "tableoid = $" + std::to_string(table) + ")";
        previous_word_ = "ROWID";
    }

    const Tokens& tokens_;
    SqlText& out_;
    const bool block_;
    std::map<std::string, ub4> positions_;   // by name, in anonymous blocks
    ub4 positional_ = 0;
    int depth_ = 0;
    std::string previous_word_;
    size_t previous_ = kNone;   // the last significant token of the steps before
    // The last chain rowid_word_ walked without a ROWID, and the last
    // variable's chain operand_end_ walked: [first token, end).
    std::pair<size_t, size_t> no_rowid_{0, 0}, operand_seen_{0, 0};

    // Anonymous blocks: the variables declared so far, and the declaration
    // being read (its items so far; whether CONSTANT came).
    std::set<std::string> variables_;
    bool declaring_ = false;
    int declared_items_ = 0;
    bool constant_ = false;
    std::vector<bool> listing_;   // by parenthesis level: inside a select or RETURNING list
};

bool contains_ignoring_case_(std::string_view text, std::string_view word) {
    const auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    return std::search(text.begin(), text.end(), word.begin(), word.end(), same) != text.end();
}

}  // namespace

SqlText sql_analyse(std::string_view text) {
    SqlText out;
    const Tokens tokens = sql_tokens(text);
    Significant_ words(tokens);
    std::string first = words.next();
    while (first == "(") first = words.next();
    out.stmt_type = stmt_type_for_(first);

    if (first == "ALTER" && read_nls_settings_(tokens, out)) {
        out.action = SqlAction::nls_settings;
        return out;
    }
    if (first == "BEGIN" || first == "DECLARE") {
        out.action = SqlAction::plsql_block;
        // A block may run DEALLOCATE from a string (EXECUTE 'deallocate all').
        out.deallocates = contains_ignoring_case_(text, "deallocate");
        Rewrite_(tokens, out, true).run();
        return out;
    }
    if (first == "PREPARE" || first == "COMMIT" || first == "ROLLBACK" || first == "END" || first == "ABORT") {
        Significant_ rest = words;
        if (read_transaction_end_(first, rest, out)) return out;
        if (first == "ROLLBACK") {
            std::string second = words.next();
            if (second == "WORK" || second == "TRANSACTION") second = words.next();
            if (second == "TO") out.action = SqlAction::savepoint;
        }
    }
    out.deallocates = first == "DEALLOCATE";
    if (first == "SAVEPOINT" || first == "RELEASE") out.action = SqlAction::savepoint;
    if (out.action == SqlAction::savepoint) {
        out.sets_savepoint = first == "SAVEPOINT";
        out.releases_savepoint = first == "RELEASE";
        std::string name = words.next();
        if (name == "SAVEPOINT" && !out.sets_savepoint) name = words.next();
        const bool plain = !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
        if (plain && words.at_end()) out.savepoint_name = name;
    }
    Rewrite_(tokens, out, false).run();
    return out;
}

}  // namespace oci
