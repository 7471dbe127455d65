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

    // Skips to the keyword `word` outside parentheses and CASE ... END, and
    // past it; false (at the end) when none comes.
    bool skip_past(const char* word) {
        int depth = 0, cases = 0;
        for (; !done(); ++at_) {
            if (symbol('(') || symbol('[')) ++depth;
            if ((symbol(')') || symbol(']')) && depth > 0) --depth;
            if (keyword("CASE")) ++cases;
            if (keyword("END") && cases > 0) --cases;
            if (depth == 0 && cases == 0 && keyword(word)) {
                ++at_;
                return true;
            }
        }
        return false;
    }

private:
    bool value_ends_() const {
        return done() || symbol(',') || symbol(')') || keyword("FROM") || keyword("WHERE") || keyword("RETURNING") ||
               keyword("WHEN");
    }
    // To the value's end: a `,`, `)` or ending keyword outside its own
    // parentheses and CASE ... END.
    void skip_value_() {
        int depth = 0, cases = 0;
        for (; !done(); ++at_) {
            if (symbol('(') || symbol('[')) {
                ++depth;
            } else if (symbol(')') || symbol(']')) {
                if (depth == 0) return;
                --depth;
            } else if (keyword("CASE")) {
                ++cases;
            } else if (keyword("END") && cases > 0) {
                --cases;
            } else if (depth == 0 && cases == 0 && value_ends_()) {
                return;
            }
        }
    }

    std::vector<SqlToken> tokens_;
    size_t at_ = 0;
};

void add_target_(ParamTargets& out, ub4 position, const std::string& column, int ordinal) {
    ParamTarget target;
    target.position = position;
    target.column = column;
    target.ordinal = ordinal;
    out.targets.push_back(std::move(target));
}

// [(columns)] [OVERRIDING ... VALUE] VALUES (values)[, (values)]... of an
// INSERT or of MERGE's INSERT action; false when it is not of that form.
bool insert_rows_(Reader& in, ParamTargets& out) {
    std::vector<std::string> columns;
    if (in.take_symbol('(')) {
        do {
            columns.push_back(in.take_name());
            if (columns.back().empty()) return false;
        } while (in.take_symbol(','));
        if (!in.take_symbol(')')) return false;
    }
    if (in.take_keyword("OVERRIDING") && (in.take_name().empty() || !in.take_keyword("VALUE"))) return false;
    if (!in.take_keyword("VALUES")) return false;
    do {
        if (!in.take_symbol('(')) return false;
        size_t index = 0;
        do {
            if (const ub4 position = in.take_value(); position != 0) {
                if (!columns.empty() && index >= columns.size()) return false;
                if (columns.empty()) add_target_(out, position, {}, static_cast<int>(index + 1));
                else add_target_(out, position, columns[index], 0);
            }
            ++index;
        } while (in.take_symbol(','));
        if (!in.take_symbol(')')) return false;
    } while (in.take_symbol(','));
    return true;
}

// insert_rows_, adding nothing when the form is another (INSERT ...
// SELECT, DEFAULT VALUES): those parameters name no column.
void insert_values_(Reader& in, ParamTargets& out) {
    const size_t before = out.targets.size();
    if (!insert_rows_(in, out)) out.targets.resize(before);
}

// SET c = v[, c = v]... of an UPDATE, ON CONFLICT DO UPDATE or MERGE's
// UPDATE action, the SET taken already. A column list, a field or an
// element (`(a, b) = ...`, `c.f = `, `c[1] =`) is not a plain column: its
// value is skipped.
void set_values_(Reader& in, ParamTargets& out) {
    do {
        const std::string column = in.take_name();
        const bool plain = !column.empty() && in.take_symbol('=');
        const ub4 position = in.take_value();
        if (plain && position != 0) add_target_(out, position, column, 0);
    } while (in.take_symbol(','));
}

// INSERT INTO t [AS a] { [(columns)] VALUES ... | anything else }
//   [ON CONFLICT ... DO UPDATE SET c = v, ...]
ParamTargets insert_targets_(Reader& in) {
    ParamTargets out;
    if (!in.take_keyword("INTO")) return {};
    out.table = in.take_table();
    if (out.table.empty()) return {};
    if (in.take_keyword("AS") && in.take_name().empty()) return {};
    insert_values_(in, out);
    // The values of the rows that conflict: columns of the same table.
    if (in.skip_past("CONFLICT") && in.skip_past("DO") && in.take_keyword("UPDATE") && in.take_keyword("SET"))
        set_values_(in, out);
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
    set_values_(in, out);
    return out;
}

// MERGE INTO t [[AS] a] USING ... ON ...
//   WHEN [NOT] MATCHED [AND ...] THEN { UPDATE SET ... | INSERT [(columns)] VALUES (...) | ... } ...
ParamTargets merge_targets_(Reader& in) {
    ParamTargets out;
    if (!in.take_keyword("INTO")) return {};
    out.table = in.take_table();
    if (out.table.empty()) return {};
    while (in.skip_past("THEN")) {
        if (in.take_keyword("UPDATE")) {
            if (in.take_keyword("SET")) set_values_(in, out);
        } else if (in.take_keyword("INSERT")) {
            insert_values_(in, out);
        }
    }
    return out;
}

}  // namespace

ParamTargets param_targets(std::string_view server_text) {
    Reader in(server_text);
    const SqlToken* first = in.peek();
    const std::string word = first != nullptr ? first->upper() : std::string();
    ParamTargets out;
    if (in.take_keyword("INSERT")) out = insert_targets_(in);
    else if (in.take_keyword("UPDATE")) out = update_targets_(in);
    else if (in.take_keyword("MERGE")) out = merge_targets_(in);
    out.stores = word == "INSERT" || word == "UPDATE" || word == "MERGE" || word == "WITH";
    return out;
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
    return "SELECT p.pos, a.atttypid, a.atttypmod"
           " FROM unnest($2::pg_catalog.int4[], $3::pg_catalog.text[], $4::pg_catalog.int4[]) AS p(pos, col, ord)"
           " JOIN (SELECT attname, atttypid, atttypmod, pg_catalog.row_number() OVER (ORDER BY attnum) AS ord"
           "         FROM pg_catalog.pg_attribute"
           "        WHERE attrelid = pg_catalog.to_regclass($1) AND attnum > 0 AND NOT attisdropped) AS a"
           "   ON a.attname = p.col OR a.ord = p.ord";
}

std::vector<int> param_target_precisions(const ParamTargets& targets, const PGresult* rows, size_t count,
                                         const BindDomains& domains) {
    // A parameter of a statement that stores is checked at every precision
    // until its column is found.
    std::vector<int> precisions(count, targets.stores ? kAnyPrecision : -1);
    if (rows == nullptr || PQresultStatus(rows) != PGRES_TUPLES_OK || PQnfields(rows) != 3) return precisions;
    std::vector<bool> found(count, false);
    for (int r = 0; r < PQntuples(rows); ++r) {
        const long position = std::strtol(PQgetvalue(rows, r, 0), nullptr, 10);
        if (position < 1 || static_cast<size_t>(position) > count) continue;
        const Oid type = static_cast<Oid>(std::strtoul(PQgetvalue(rows, r, 1), nullptr, 10));
        const int typmod = static_cast<int>(std::strtol(PQgetvalue(rows, r, 2), nullptr, 10));
        const DatetimeKind kind = datetime_kind(type, typmod, domains);
        const int digits = kind.year_month                          ? kYearMonthColumn
                           : type != InvalidOid && type == domains.date ? 0
                           : kind.digits < kRoundingPrecisions       ? kind.digits
                                                                     : -1;
        const size_t at = static_cast<size_t>(position - 1);
        int& kept = precisions[at];
        // The fewest digits of the columns it is stored into; years and
        // months only when every one of them is a YEAR TO MONTH.
        if (!found[at] || (kept == kYearMonthColumn && digits != kYearMonthColumn)) kept = digits;
        else if (digits >= 0 && (kept < 0 || digits < kept)) kept = digits;
        found[at] = true;
    }
    return precisions;
}

}  // namespace oci
