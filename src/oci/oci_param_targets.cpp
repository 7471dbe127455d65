/*
 * The columns a statement stores its parameters into (oci_param_targets.h).
 */
#include "oci_param_targets.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

#include "oci_pg_binary.h"
#include "oci_sql_scan.h"
#include "oci_value_rules.h"

namespace oci {

namespace {

// The statement's significant tokens, read front to back.
class Reader {
public:
    explicit Reader(std::string_view text) {
        for (const SqlToken& token : sql_tokens(text))
            if (token.significant()) tokens_.push_back(token);
    }
    bool done() const { return at_ >= tokens_.size(); }
    const SqlToken* peek() const { return done() ? nullptr : &tokens_[at_]; }
    bool keyword(const char* word) const { return !done() && tokens_[at_].upper() == word; }
    bool symbol(char c) const { return !done() && tokens_[at_].is_symbol(c); }
    bool take_keyword(const char* word) { return keyword(word) && (++at_, true); }
    bool take_symbol(char c) { return symbol(c) && (++at_, true); }
    void skip() { ++at_; }

    // A name: a word or a quoted name, as the catalog holds it (a word
    // folded to lower case); "" when there is none here.
    std::string take_name() {
        if (done()) return {};
        const SqlToken& token = tokens_[at_];
        std::string name;
        if (token.kind == SqlToken::Kind::word && !std::isdigit(static_cast<unsigned char>(token.text[0]))) {
            for (char c : token.text) name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        } else if (token.kind == SqlToken::Kind::quoted_name && token.text.size() >= 2 && token.text.front() == '"' &&
                   token.text.back() == '"') {
            for (size_t i = 1; i + 1 < token.text.size(); ++i) {
                name.push_back(token.text[i]);
                if (token.text[i] == '"') ++i;   // "" stands for one quote
            }
            if (name.empty()) return {};
        } else {
            return {};
        }
        ++at_;
        return name;
    }

    // A table's name as written, qualified or not; "" when there is none.
    std::string take_table() {
        std::string written;
        for (;;) {
            if (done()) return {};
            const std::string_view text = tokens_[at_].text;
            if (take_name().empty()) return {};
            written.append(text);
            if (!take_symbol('.')) return written;
            written.push_back('.');
        }
    }

    // A parameter standing alone ($n), ended by `,`, `)`, or (for SET) a
    // keyword that ends the list or the statement's end: its number, else 0
    // with the value skipped to its end.
    ub4 take_value() {
        if (symbol('$') && at_ + 1 < tokens_.size() && tokens_[at_ + 1].kind == SqlToken::Kind::word) {
            const std::string_view digits = tokens_[at_ + 1].text;
            unsigned long n = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
            if (error == std::errc() && end == digits.data() + digits.size() && n > 0 && n <= 0xFFFF) {
                at_ += 2;
                if (value_ends_()) return static_cast<ub4>(n);
                at_ -= 2;
            }
        }
        skip_value_();
        return 0;
    }

private:
    bool value_ends_() const {
        return done() || symbol(',') || symbol(')') || keyword("FROM") || keyword("WHERE") || keyword("RETURNING");
    }
    // To the value's end: a `,` or `)` outside its own parentheses.
    void skip_value_() {
        int depth = 0;
        for (; !done(); ++at_) {
            if (symbol('(') || symbol('[')) {
                ++depth;
            } else if (symbol(')') || symbol(']')) {
                if (depth == 0) return;
                --depth;
            } else if (depth == 0 && value_ends_()) {
                return;
            }
        }
    }

    std::vector<SqlToken> tokens_;
    size_t at_ = 0;
};

// INSERT INTO t [AS a] [(columns)] VALUES (values)[, (values)]...
ParamTargets insert_targets_(Reader& in) {
    ParamTargets out;
    if (!in.take_keyword("INTO")) return {};
    out.table = in.take_table();
    if (out.table.empty()) return {};
    if (in.take_keyword("AS") && in.take_name().empty()) return {};
    std::vector<std::string> columns;
    if (in.take_symbol('(')) {
        do {
            columns.push_back(in.take_name());
            if (columns.back().empty()) return {};
        } while (in.take_symbol(','));
        if (!in.take_symbol(')')) return {};
    }
    if (!in.take_keyword("VALUES")) return {};
    do {
        if (!in.take_symbol('(')) return {};
        size_t index = 0;
        do {
            if (const ub4 position = in.take_value(); position != 0) {
                if (!columns.empty() && index >= columns.size()) return {};
                ParamTarget target;
                target.position = position;
                if (columns.empty()) target.ordinal = static_cast<int>(index + 1);
                else target.column = columns[index];
                out.targets.push_back(std::move(target));
            }
            ++index;
        } while (in.take_symbol(','));
        if (!in.take_symbol(')')) return {};
    } while (in.take_symbol(','));
    return out;
}

// UPDATE [ONLY] t [*] [[AS] a] SET c = v[, c = v]...
ParamTargets update_targets_(Reader& in) {
    ParamTargets out;
    in.take_keyword("ONLY");
    out.table = in.take_table();
    if (out.table.empty()) return {};
    in.take_symbol('*');
    if (in.take_keyword("AS") || !in.keyword("SET")) {
        if (in.take_name().empty()) return {};
    }
    if (!in.take_keyword("SET")) return {};
    do {
        // A column list, a field or an element (`(a, b) = ...`, `c.f = `,
        // `c[1] =`) is not a plain column: its value is skipped.
        const std::string column = in.take_name();
        const bool plain = !column.empty() && in.take_symbol('=');
        const ub4 position = in.take_value();
        if (plain && position != 0) {
            ParamTarget target;
            target.position = position;
            target.column = column;
            out.targets.push_back(std::move(target));
        }
    } while (in.take_symbol(','));
    return out;
}

}  // namespace

ParamTargets param_targets(std::string_view server_text) {
    Reader in(server_text);
    if (in.take_keyword("INSERT")) return insert_targets_(in);
    if (in.take_keyword("UPDATE")) return update_targets_(in);
    return {};
}

namespace {

// An array's text of `items`, each quoted (a quote or backslash in one
// escaped), as the server reads an array literal.
template <class Item>
std::string array_text_(const std::vector<ParamTarget>& targets, Item item) {
    std::string out = "{";
    for (const ParamTarget& target : targets) {
        if (out.size() > 1) out.push_back(',');
        out.push_back('"');
        for (char c : item(target)) {
            if (c == '"' || c == '\\') out.push_back('\\');
            out.push_back(c);
        }
        out.push_back('"');
    }
    out.push_back('}');
    return out;
}

}  // namespace

std::string param_targets_query(const ParamTargets& targets, PgParams& params) {
    // Four parameters whatever the count of targets: a statement may have
    // as many placeholders as the server takes parameters.
    params.resize(4);
    params.texts[0] = targets.table;
    params.texts[1] = array_text_(targets.targets, [](const ParamTarget& t) { return std::to_string(t.position); });
    params.texts[2] = array_text_(targets.targets, [](const ParamTarget& t) { return t.column; });
    params.texts[3] = array_text_(targets.targets, [](const ParamTarget& t) { return std::to_string(t.ordinal); });
    for (char& null : params.is_null) null = 0;
    params.seal();
    // An interval's modifier holds its fields above its precision, 65535
    // standing for none given.
    const std::string interval = std::to_string(pg_type::kInterval);
    const std::string digits =
        "CASE WHEN a.atttypid = " + interval + " THEN a.atttypmod & 65535 ELSE a.atttypmod END";
    return "SELECT p.pos, " + digits +
           " FROM unnest($2::pg_catalog.int4[], $3::pg_catalog.text[], $4::pg_catalog.int4[]) AS p(pos, col, ord)"
           " JOIN (SELECT attname, atttypid, atttypmod, pg_catalog.row_number() OVER (ORDER BY attnum) AS ord"
           "         FROM pg_catalog.pg_attribute"
           "        WHERE attrelid = pg_catalog.to_regclass($1) AND attnum > 0 AND NOT attisdropped) AS a"
           "   ON a.attname = p.col OR a.ord = p.ord"
           " WHERE a.atttypid IN (" + std::to_string(pg_type::kTimestamp) + ", " +
           std::to_string(pg_type::kTimestamptz) + ", " + interval + ") AND a.atttypmod >= 0 AND " + digits +
           " < " + std::to_string(kRoundingPrecisions);
}

std::vector<int> param_target_precisions(const PGresult* rows, size_t count) {
    std::vector<int> precisions(count, -1);
    if (PQresultStatus(rows) != PGRES_TUPLES_OK || PQnfields(rows) != 2) return precisions;
    for (int r = 0; r < PQntuples(rows); ++r) {
        const long position = std::strtol(PQgetvalue(rows, r, 0), nullptr, 10);
        const int digits = static_cast<int>(std::strtol(PQgetvalue(rows, r, 1), nullptr, 10));
        if (position < 1 || static_cast<size_t>(position) > count) continue;
        int& kept = precisions[static_cast<size_t>(position - 1)];
        if (kept < 0 || digits < kept) kept = digits;
    }
    return precisions;
}

}  // namespace oci
