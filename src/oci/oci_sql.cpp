/*
 * What the layer reads in an Oracle SQL text (oci_sql.h): the leading
 * keywords, and the rewrites the server needs, each a rule over the
 * scanner's tokens (oci_sql_scan.h), so nothing inside a literal, a quoted
 * name or a comment is ever taken for code.
 *
 * Rules, applied in one pass that copies every other token:
 *   - a placeholder (:1, :name) becomes $n;
 *   - "[q.]ROWID = :p" (or ":p = [q.]ROWID"), outside anonymous blocks,
 *     becomes "([q.]ctid = $p AND [q.]tableoid = $t)": a position is unique
 *     only within one table, and a table reaches the rows of its partitions
 *     and children too;
 *   - any other [q.]ROWID becomes the compatibility schema's
 *     oracompat.rowid([q.]tableoid, [q.]ctid), which the layer fetches as
 *     the ROWID's text (oci_rowid_text.h); in an anonymous block, the ctid.
 * The qualifier q is any chain of names and quoted names with its dots.
 */
#include "oci_sql.h"

#include <algorithm>
#include <cctype>
#include <map>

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

// The rewrite of one statement's tokens into SqlText::server_text.
class Rewrite_ {
public:
    Rewrite_(const Tokens& tokens, SqlText& out, bool by_name) : tokens_(tokens), out_(out), by_name_(by_name) {
        // Positions count placeholders in order; the ROWIDs' tables follow them.
        if (!by_name)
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

    // When a chain "[q.]ROWID" starts at `i`, the index of its ROWID word.
    size_t rowid_word_(size_t i) const {
        while (i < tokens_.size()) {
            const SqlToken& token = tokens_[i];
            if (token.kind == Kind::word && token.upper() == "ROWID") return i;
            if (token.kind != Kind::word && token.kind != Kind::quoted_name) return kNone;
            const size_t dot = significant_(i + 1);
            if (!symbol_at_(dot, '.')) return kNone;
            i = significant_(dot + 1);
        }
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
        if (token.kind == Kind::placeholder) {
            const size_t sign = significant_(i + 1);
            const size_t chain = symbol_at_(sign, '=') && !by_name_ ? significant_(sign + 1) : kNone;
            const size_t rowid = chain != kNone ? rowid_word_(chain) : kNone;
            if (rowid != kNone) {   // ":p = [q.]ROWID"
                compared_rowid_(token, qualifier_(chain, rowid));
                return rowid + 1;
            }
            placeholder_(token);
            return i + 1;
        }
        if (token.kind == Kind::word || token.kind == Kind::quoted_name) {
            if (const size_t rowid = rowid_word_(i); rowid != kNone) {
                const std::string qualifier = qualifier_(i, rowid);
                const size_t sign = significant_(rowid + 1);
                const size_t compared = symbol_at_(sign, '=') && !by_name_ ? significant_(sign + 1) : kNone;
                if (placeholder_at_(compared)) {   // "[q.]ROWID = :p"
                    compared_rowid_(tokens_[compared], qualifier);
                    return compared + 1;
                }
                out_.server_text += by_name_ ? qualifier + "ctid"
                                             : "oracompat.rowid(" + qualifier + "tableoid, " + qualifier + "ctid)";
                previous_word_ = "ROWID";
                return rowid + 1;
            }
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

    void placeholder_(const SqlToken& token) {
        ub4 position = ++positional_;
        if (by_name_) {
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
    const bool by_name_;
    std::map<std::string, ub4> positions_;   // by name, in anonymous blocks
    ub4 positional_ = 0;
    int depth_ = 0;
    std::string previous_word_;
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
