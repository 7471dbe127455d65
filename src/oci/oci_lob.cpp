/*
 * The LOB calls: OCILobOpen, OCILobClose, OCILobGetLength2, OCILobCharSetId,
 * OCILobRead2 and OCILobWriteAppend, and the locator's side of fetch and
 * bind (a slot of an SQLT_CLOB or SQLT_BLOB define or bind holds the
 * locator's pointer).
 *
 * Reads serve the value the locator holds, in one piece and without a
 * callback. OCILobRead2 takes its offset from 1; a CLOB read stops at the
 * character amount when it is non-zero, else at the byte amount (or the
 * buffer), never cutting a character, and writes UTF-16BE for set id 2000,
 * UTF-8 for the database's own id, the environment's set for 0. An offset
 * past the end answers OCI_NO_DATA with both amounts 0. A CLOB append that
 * holds a NUL character is refused (ORA-01460); a BLOB's bytes go as given.
 *
 * OCILobWriteAppend writes OCI_ONE_PIECE at once; OCI_FIRST_PIECE and
 * OCI_NEXT_PIECE answer OCI_NEED_DATA and OCI_LAST_PIECE writes the whole
 * value in one UPDATE, so the cost is linear in the value and the row keeps
 * one dead version, not one a piece. The pieces gather in the locator up to
 * kStreamBytes; past that each piece goes on, converted, into a large object
 * of the transaction that the UPDATE reads, a character cut between two
 * pieces waiting for the next, so the layer holds a piece or two, not the
 * value. An append that fails or is left for a new one unlinks its object.
 */
#include <cstring>

#include "oci_boundary.h"
#include "oci_convert.h"
#include "oci_internal.h"
#include "oci_lob_calls.h"

namespace {

using oci::ErrorRecords;

constexpr sb4 kRowNotLocked_ = 22920;
constexpr sb4 kAlreadyOpen_ = 22293;
constexpr sb4 kNotOpen_ = 22289;
constexpr sb4 kBadAmount_ = 22925;
constexpr sb4 kLobTooLarge_ = 22925;
constexpr sb4 kPieceOutOfOrder_ = 24804;
constexpr Oid kTextOid_ = 25, kByteaOid_ = 17, kTidOid_ = 27, kOidOid_ = 26;

struct LobCall_ {
    OCIError* error = nullptr;
    OCILobLocator* locator = nullptr;
};

// Checks the error handle and the locator; OCI_SUCCESS when both are valid
// and the locator holds a value.
sword resolve_(OCIError* errhp, const void* locp, LobCall_& call) {
    call.error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
    call.locator = oci::handle_cast<OCILobLocator>(locp, OCI_DTYPE_LOB);
    if (call.error == nullptr || call.locator == nullptr) return OCI_INVALID_HANDLE;
    call.error->records.clear();
    if (!call.locator->lob.initialized)
        return call.error->records.set(oci::ora::kInvalidLocator, "invalid LOB locator specified");
    return OCI_SUCCESS;
}

ub2 target_charset_(const OCIEnv& env, ub2 csid, ub1 csfrm) {
    if (csid != 0) return csid;
    return csfrm == SQLCS_NCHAR ? env.ncharset : env.charset;
}

// Characters of a CLOB from byte `at`, in `charset`, within `units` code
// units (0: no limit) and `budget` bytes.
void read_clob_(oci::Link* link, const std::string& text, size_t at, ub8 units, ub8 budget, ub2 charset,
                std::string& out, ub8& units_read, size_t& bytes_used) {
    units_read = 0;
    const size_t start = at;
    std::string encoded;
    while (at < text.size()) {
        size_t length = oci::lob_utf8_length(static_cast<unsigned char>(text[at]));
        if (length > text.size() - at) length = text.size() - at;
        const std::string_view character(text.data() + at, length);
        const unsigned char_units = length == 4 ? 2 : 1;
        if (units != 0 && units_read + char_units > units) break;
        encoded.clear();
        if (charset == 2000) {
            oci::lob_append_utf16be(character, encoded);
        } else if (oci::charset_is_utf8(charset) || link == nullptr) {
            encoded.assign(character);
        } else {
            link->converters.convert(oci::kServerCharsetId, charset, character, encoded);
        }
        if (out.size() + encoded.size() > budget) break;
        out += encoded;
        units_read += char_units;
        at += length;
    }
    bytes_used = at - start;
}

// The bytes an append writes, in the server's form: CLOB text converted
// from the caller's set, BLOB bytes as given. Every LOB write converts here.
// With `taken`, `given` is a piece of text that more pieces follow: a
// character cut at its end is left, `taken` the bytes converted.
sword write_form_(ErrorRecords& err, oci::Link& link, const OCILobLocator& locator, ub2 csid, ub1 csfrm,
                  std::string_view given, std::string& out, size_t* taken = nullptr) {
    if (taken != nullptr) *taken = given.size();
    if (!locator.lob.character) {
        out.assign(given);
        return OCI_SUCCESS;
    }
    const ub2 from = target_charset_(*locator.env, csid, csfrm);
    const bool converted = taken != nullptr
                               ? link.converters.convert_piece(from, oci::kServerCharsetId, given, out, *taken)
                               : link.converters.convert(from, oci::kServerCharsetId, given, out);
    if (!converted) return err.set(oci::ora::kUnknownCharset, "unsupported character set id " + std::to_string(from));
    return OCI_SUCCESS;
}

sword refuse_nul_(ErrorRecords& err, const oci::LobValue& lob, std::string_view bytes) {
    if (!lob.character) return OCI_SUCCESS;
    return oci::refuse_nul_in_text(err, bytes, "the text appended to column " + lob.column_sql);
}

// Sends on what an append in pieces gathered, in the server's form, into
// its large object: all of it at the last piece, else all but a character
// cut at its end.
sword stream_pieces_(ErrorRecords& err, oci::Link& link, OCILobLocator& locator, ub2 csid, ub1 csfrm, bool last) {
    oci::LobValue& lob = locator.lob;
    std::string form;
    size_t taken = 0;
    if (sword status = write_form_(err, link, locator, csid, csfrm, lob.gathered, form, last ? nullptr : &taken);
        status != OCI_SUCCESS)
        return status;
    if (last) taken = lob.gathered.size();
    if (sword status = refuse_nul_(err, lob, form); status != OCI_SUCCESS) return status;
    // An object made is the caller's to unlink, whatever the outcome.
    return oci::stage_piece(err, link, lob.streamed, lob.streamed_bytes, form, lob.gathered, taken);
}

// Appends to the locked row's value in one UPDATE `bytes`, the value in the
// server's form, or, when `object` is set, what that large object holds;
// then to the locator's value (taking the bytes), or, for an object, the
// locator lets its copy go (LobValue::held). The row is addressed by its
// table and position, since a position alone names a row in each partition
// or child a table reaches; the UPDATE fails itself, and so is undone,
// should it change more than one row, and one that changes none is refused.
// Large bytes go to the server ahead of the UPDATE (oci_piece_stage.cpp), so
// libpq's buffer stays small.
sword append_(ErrorRecords& err, oci::Link& link, oci::LobValue& lob, std::string& bytes, Oid object = InvalidOid) {
    const bool streamed = object != InvalidOid;
    if (!streamed)
        if (sword status = refuse_nul_(err, lob, bytes); status != OCI_SUCCESS) return status;
    // A large value sent ahead, unlinked once the UPDATE has read it.
    Oid staged = InvalidOid;
    const ub8 staged_in = link.generation();
    if (!streamed && bytes.size() >= oci::kStageBytes) {
        object = staged = oci::stage_object(err, link, bytes);
        if (object == InvalidOid) return OCI_ERROR;
    }
    oci::PgParams params;
    params.resize(3);
    std::string value = "$1";
    if (object == InvalidOid) {
        params.texts[0].swap(bytes);
        params.types[0] = lob.character ? kTextOid_ : kByteaOid_;
        params.formats[0] = lob.character ? 0 : 1;
    } else {
        params.texts[0] = std::to_string(object);
        params.types[0] = kOidOid_;
        value = lob.character ? "convert_from(lo_get($1), 'UTF8')" : "lo_get($1)";
    }
    params.texts[1] = lob.row.ctid;
    params.types[1] = kTidOid_;
    params.texts[2] = std::to_string(lob.row.table);
    params.types[2] = kOidOid_;
    params.is_null = {0, 0, 0};
    params.seal();
    const std::string sql = "WITH moved AS (UPDATE " + lob.table_sql + " SET " + lob.column_sql + " = COALESCE(" +
                            lob.column_sql + ", '') || " + value +
                            " WHERE tableoid = $3 AND ctid = $2 RETURNING ctid) SELECT (SELECT ctid FROM moved)";
    std::vector<oci::PgStep> steps{{oci::PgStep::Kind::query, sql, &params}};
    std::vector<oci::PgResult> results;
    const sword status = link.run(err, steps, oci::TxnUse::need, results);
    if (params.types[0] != kOidOid_) bytes.swap(params.texts[0]);
    oci::stage_unlink(link, staged, staged_in);
    if (status != OCI_SUCCESS) return status;
    const PGresult* moved = results[0].get();
    if (PQntuples(moved) != 1 || PQgetisnull(moved, 0, 0))
        return err.set(kRowNotLocked_, "row containing the LOB value is not locked");
    const std::string now = PQgetvalue(moved, 0, 0);
    link.row_moved(lob.row.table, lob.row.ctid, now);
    lob.row.ctid = now;
    if (streamed || !lob.held) {   // the locator's copy would miss what the object held
        std::string().swap(lob.data);
        lob.held = false;
        lob.cached_unit = 0;
        lob.cached_byte = 0;
    } else if (lob.data.empty()) {
        lob.data.swap(bytes);
    } else {
        lob.data += bytes;
    }
    return OCI_SUCCESS;
}

}  // namespace

namespace oci {

void lob_drop_pieces(LobValue& lob) {
    if (const std::shared_ptr<Link> link = lob.streamed_on.lock())
        stage_unlink(*link, lob.streamed, lob.generation);
    std::string().swap(lob.gathered);
    lob.gathering = false;
    lob.given = 0;
    lob.streamed = InvalidOid;
    lob.streamed_bytes = 0;
    lob.streamed_on.reset();
}

sword lob_read_back(ErrorRecords& err, Link* session, OCILobLocator& locator) {
    LobValue& lob = locator.lob;
    if (lob.held) return OCI_SUCCESS;
    if (session == nullptr) return not_logged_on(err);
    Link& link = *session;
    if (lob.generation != link.generation() || !link.txn().in_block())
        return err.set(kRowNotLocked_, "row containing the LOB value is not locked");
    PgParams params;
    params.resize(2);
    params.texts[0] = lob.row.ctid;
    params.types[0] = kTidOid_;
    params.texts[1] = std::to_string(lob.row.table);
    params.types[1] = kOidOid_;
    params.is_null = {0, 0};
    params.seal();
    const std::string sql =
        "SELECT " + lob.column_sql + " FROM " + lob.table_sql + " WHERE tableoid = $2 AND ctid = $1";
    std::vector<PgStep> steps{{PgStep::Kind::query, sql, &params}};
    std::vector<PgResult> results;
    if (sword status = link.run(err, steps, TxnUse::need, results); status != OCI_SUCCESS) return status;
    const PGresult* row = results[0].get();
    if (PQntuples(row) != 1 || PQgetisnull(row, 0, 0))
        return err.set(kRowNotLocked_, "row containing the LOB value is not locked");
    const std::string_view text(PQgetvalue(row, 0, 0), static_cast<size_t>(PQgetlength(row, 0, 0)));
    if (lob.character) {
        lob.data.assign(text);
    } else if (!decode_bytea(text, lob.data)) {
        return err.set(ora::kInconsistentTypes, "malformed bytea from the server");
    }
    lob.held = true;
    return OCI_SUCCESS;
}

OCILobLocator* lob_in_slot(const void* slot, sb4 slot_size) {
    if (slot == nullptr || static_cast<size_t>(slot_size) < sizeof(void*)) return nullptr;
    void* pointer;
    std::memcpy(&pointer, slot, sizeof pointer);
    return handle_cast<OCILobLocator>(pointer, OCI_DTYPE_LOB);
}

sword lob_fetch(ErrorRecords& err, const ColumnDesc& column, const ValueSlots& define, ub4 row, std::string_view text,
                bool is_null, const LobRow& locked) {
    char* slot = static_cast<char*>(define.value) + static_cast<size_t>(row) * static_cast<size_t>(define.value_size);
    OCILobLocator* locator = lob_in_slot(slot, define.value_size);
    if (locator == nullptr) return err.set(oci::ora::kInvalidLocator, "invalid LOB locator specified");
    sb2* indicator = define.indicators ? static_cast<sb2*>(define.indicators) + row : nullptr;
    LobValue fetched;
    fetched.character = define.dty == SQLT_CLOB;
    if (!is_null) {
        fetched.initialized = true;
        if (column.kind == ValueKind::bytes) {
            if (!decode_bytea(text, fetched.data)) return err.set(ora::kInconsistentTypes, "malformed bytea from the server");
        } else {
            fetched.data.assign(text);
        }
        if (!locked.ctid.empty() && locked.table != InvalidOid && column.table != InvalidOid &&
            !column.column_sql.empty()) {
            fetched.row = RowId{locked.table, std::string(locked.ctid)};
            fetched.table_sql = column.table_sql;
            fetched.column_sql = column.column_sql;
            fetched.generation = locked.generation;
        }
    } else if (indicator == nullptr) {
        return err.set(ora::kNullNoIndicator, "fetched column value is NULL");
    }
    lob_drop_pieces(locator->lob);   // an append in pieces it was taking is left
    locator->lob = std::move(fetched);
    if (indicator) *indicator = is_null ? -1 : 0;
    if (define.lengths) define.lengths[row] = static_cast<ub2>(sizeof(void*));
    if (define.return_codes) define.return_codes[row] = 0;
    return OCI_SUCCESS;
}

}  // namespace oci

extern "C" sword OCILobOpen(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub1 mode) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        LobCall_ call;
        if (oci::handle_cast<OCISvcCtx>(svchp, OCI_HTYPE_SVCCTX) == nullptr) return OCI_INVALID_HANDLE;
        if (sword status = resolve_(errhp, locp, call); status != OCI_SUCCESS) return status;
        if (mode != OCI_LOB_READONLY && mode != OCI_LOB_READWRITE)
            return call.error->records.set(kBadAmount_, "invalid LOB open mode");
        if (call.locator->lob.open)
            return call.error->records.set(kAlreadyOpen_, "LOB already opened in the same transaction");
        call.locator->lob.open = true;
        return OCI_SUCCESS;
    });
}

extern "C" sword OCILobClose(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        LobCall_ call;
        if (oci::handle_cast<OCISvcCtx>(svchp, OCI_HTYPE_SVCCTX) == nullptr) return OCI_INVALID_HANDLE;
        if (sword status = resolve_(errhp, locp, call); status != OCI_SUCCESS) return status;
        if (!call.locator->lob.open)
            return call.error->records.set(kNotOpen_, "cannot perform operation on an unopened file or LOB");
        call.locator->lob.open = false;
        return OCI_SUCCESS;
    });
}

extern "C" sword OCILobGetLength2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, oraub8* lenp) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        LobCall_ call;
        if (oci::handle_cast<OCISvcCtx>(svchp, OCI_HTYPE_SVCCTX) == nullptr || lenp == nullptr) return OCI_INVALID_HANDLE;
        if (sword status = resolve_(errhp, locp, call); status != OCI_SUCCESS) return status;
        oci::Link* link = oci::link_of(oci::handle_cast<OCISvcCtx>(svchp, OCI_HTYPE_SVCCTX));
        if (sword status = oci::lob_read_back(call.error->records, link, *call.locator); status != OCI_SUCCESS)
            return status;
        const oci::LobValue& lob = call.locator->lob;
        *lenp = lob.character ? oci::lob_utf16_units(lob.data) : lob.data.size();
        return OCI_SUCCESS;
    });
}

extern "C" sword OCILobCharSetId(OCIEnv* envhp, OCIError* errhp, const OCILobLocator* locp, ub2* csid) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        LobCall_ call;
        if (oci::handle_cast<OCIEnv>(envhp, OCI_HTYPE_ENV) == nullptr || csid == nullptr) return OCI_INVALID_HANDLE;
        if (sword status = resolve_(errhp, locp, call); status != OCI_SUCCESS) return status;
        *csid = call.locator->lob.character ? oci::kServerCharsetId : 0;
        return OCI_SUCCESS;
    });
}

extern "C" sword OCILobRead2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, oraub8* byte_amtp,
                             oraub8* char_amtp, oraub8 offset, void* bufp, oraub8 bufl, ub1 piece, void* ctxp,
                             OCICallbackLobRead2 cbfp, ub2 csid, ub1 csfrm) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        LobCall_ call;
        OCISvcCtx* svc = oci::handle_cast<OCISvcCtx>(svchp, OCI_HTYPE_SVCCTX);
        if (svc == nullptr || (byte_amtp == nullptr && char_amtp == nullptr)) return OCI_INVALID_HANDLE;
        if (sword status = resolve_(errhp, locp, call); status != OCI_SUCCESS) return status;
        ErrorRecords& err = call.error->records;
        (void)ctxp;
        if (cbfp != nullptr || (piece != OCI_ONE_PIECE && piece != OCI_FIRST_PIECE))
            return err.set(oci::ora::kUnimplemented, "unimplemented feature: LOB reads by callback or polling");
        if (offset == 0) return err.set(kBadAmount_, "invalid offset: LOB offsets start at 1");
        if (bufp == nullptr && bufl != 0) return OCI_INVALID_HANDLE;
        if (csid != 0 && oci::charset_find(csid) == nullptr)
            return err.set(oci::ora::kUnknownCharset, "unsupported character set id " + std::to_string(csid));
        if (sword status = oci::lob_read_back(err, oci::link_of(svc), *call.locator); status != OCI_SUCCESS)
            return status;
        oci::LobValue& lob = call.locator->lob;
        const ub8 byte_amount = byte_amtp ? *byte_amtp : 0;
        const ub8 char_amount = char_amtp ? *char_amtp : 0;
        const auto answer = [&](ub8 bytes, ub8 units) {
            if (byte_amtp) *byte_amtp = bytes;
            if (char_amtp) *char_amtp = units;
        };
        if (!lob.character) {
            const ub8 from = offset - 1;
            if (from >= lob.data.size()) return answer(0, 0), OCI_NO_DATA;
            ub8 n = lob.data.size() - from;
            if (byte_amount != 0 && byte_amount < n) n = byte_amount;
            if (bufl < n) n = bufl;
            if (n != 0) std::memcpy(bufp, lob.data.data() + from, n);
            answer(n, n);
            return OCI_SUCCESS;
        }
        const size_t at = oci::lob_byte_of_unit(lob, offset - 1);
        if (at >= lob.data.size()) return answer(0, 0), OCI_NO_DATA;
        const ub8 budget = char_amount == 0 && byte_amount != 0 && byte_amount < bufl ? byte_amount : bufl;
        std::string out;
        ub8 units = 0;
        size_t used = 0;
        read_clob_(oci::link_of(svc), lob.data, at, char_amount, budget,
                   target_charset_(*call.locator->env, csid, csfrm), out, units, used);
        if (!out.empty()) std::memcpy(bufp, out.data(), out.size());
        // The next piece of a sequential read starts where this one ended.
        lob.cached_unit += units;
        lob.cached_byte = at + used;
        answer(out.size(), units);
        return OCI_SUCCESS;
    });
}

extern "C" sword OCILobWriteAppend(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* lobp, ub4* amtp, void* bufp,
                                   ub4 bufl, ub1 piece, void* ctxp, OCICallbackLobWrite cbfp, ub2 csid, ub1 csfrm) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        LobCall_ call;
        OCISvcCtx* svc = oci::handle_cast<OCISvcCtx>(svchp, OCI_HTYPE_SVCCTX);
        if (svc == nullptr || amtp == nullptr || (bufp == nullptr && bufl != 0)) return OCI_INVALID_HANDLE;
        if (sword status = resolve_(errhp, lobp, call); status != OCI_SUCCESS) return status;
        ErrorRecords& err = call.error->records;
        (void)ctxp;
        if (cbfp != nullptr) return err.set(oci::ora::kUnimplemented, "unimplemented feature: LOB writes by callback");
        if (piece > OCI_LAST_PIECE) return OCI_INVALID_HANDLE;
        oci::Link* link = oci::link_of(svc);
        if (link == nullptr) return oci::not_logged_on(err);
        oci::LobValue& lob = call.locator->lob;
        if (!lob.row.valid() || lob.generation != link->generation() || !link->txn().in_block()) {
            oci::lob_drop_pieces(lob);
            return err.set(kRowNotLocked_, "row containing the LOB value is not locked");
        }
        const ub4 amount = *amtp != 0 && *amtp < bufl ? *amtp : bufl;
        const std::string_view given(static_cast<const char*>(bufp), amount);
        std::string bytes;
        if (piece == OCI_ONE_PIECE) {
            oci::lob_drop_pieces(lob);
            if (sword status = write_form_(err, *link, *call.locator, csid, csfrm, given, bytes); status != OCI_SUCCESS)
                return status;
            if (sword status = append_(err, *link, lob, bytes); status != OCI_SUCCESS) return status;
            *amtp = amount;
            return OCI_SUCCESS;
        }
        if (piece == OCI_FIRST_PIECE) {
            oci::lob_drop_pieces(lob);
            lob.gathering = true;
        } else if (!lob.gathering) {
            return err.set(kPieceOutOfOrder_, "LOB write piece without a first piece");
        }
        if (lob.given + amount > oci::kMaxGatheredBytes) {
            oci::lob_drop_pieces(lob);
            return err.set(kLobTooLarge_, "operation would exceed maximum size allowed for a LOB value");
        }
        lob.gathered.append(given);
        lob.given += amount;
        *amtp = amount;
        const bool last = piece == OCI_LAST_PIECE;
        if (lob.streamed != InvalidOid || lob.gathered.size() >= oci::kStreamBytes) {
            lob.streamed_on = svc->server->link;
            if (sword status = stream_pieces_(err, *link, *call.locator, csid, csfrm, last); status != OCI_SUCCESS) {
                oci::lob_drop_pieces(lob);
                return status;
            }
        }
        if (!last) return OCI_NEED_DATA;
        sword status = OCI_SUCCESS;
        if (lob.streamed == InvalidOid)
            status = write_form_(err, *link, *call.locator, csid, csfrm, lob.gathered, bytes);
        if (status == OCI_SUCCESS) status = append_(err, *link, lob, bytes, lob.streamed);
        oci::lob_drop_pieces(lob);
        return status;
    });
}
