/*
 * OCIServerAttach/Detach, OCISessionBegin/End, OCIBreak, OCIReset and
 * OCIPing.
 *
 * The server handle only checks and records the connect string (a database
 * name or the easy-connect form, oci_connect.h): PostgreSQL checks the
 * password while connecting, so the connection is made by OCISessionBegin
 * with the session's user and password (a wrong password is ORA-01017) and
 * closed by OCISessionEnd or OCIServerDetach; closing rolls back whatever
 * the session left uncommitted. One session per server handle. The
 * connect's own startup checks the database's compatibility schema
 * (oci_compat_schema.h): without it the session is refused there.
 *
 * OCIBreak may run on any thread, also inside a signal handler: it uses the
 * server's cancel slot only (atomics and PQcancel), and does nothing unless
 * the session is in a call that waits on the server.
 *
 * OCIPing is a round trip that tells the caller is idle: a transaction
 * that only the caller's open queries hold ends there (Link::idle).
 */
#include <cstring>

#include "oci_boundary.h"
#include "oci_connect.h"
#include "oci_internal.h"

namespace {

void replace_link_(OCIServer* server, std::shared_ptr<oci::Link> link) {
    std::shared_ptr<oci::Link> old = std::move(server->link);
    server->link = std::move(link);
    // `old` takes its cancel key back and closes its connection here.
}

}  // namespace

extern "C" sword OCIServerAttach(OCIServer* srvhp, OCIError* errhp, const OraText* dblink, sb4 dblink_len, ub4 mode) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        OCIServer* server = oci::handle_cast<OCIServer>(srvhp, OCI_HTYPE_SERVER);
        OCIError* error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
        if (server == nullptr || error == nullptr) return OCI_INVALID_HANDLE;
        error->records.clear();
        if (mode != OCI_DEFAULT) return error->records.set(oci::ora::kUnimplemented, "unimplemented feature: attach mode");
        const char* text = reinterpret_cast<const char*>(dblink);
        std::string connect;
        if (text != nullptr && dblink_len > 0) connect.assign(text, static_cast<size_t>(dblink_len));
        else if (text != nullptr) connect.assign(text);
        oci::ConnectTarget target;
        if (!oci::connect_target_parse(connect, target))
            return error->records.set(oci::ora::kUnresolvedConnect, oci::ora::kUnresolvedConnectText);
        server->connect_string = std::move(connect);
        server->attached = true;
        return OCI_SUCCESS;
    });
}

extern "C" sword OCIServerDetach(OCIServer* srvhp, OCIError* errhp, ub4) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        OCIServer* server = oci::handle_cast<OCIServer>(srvhp, OCI_HTYPE_SERVER);
        OCIError* error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
        if (server == nullptr || error == nullptr) return OCI_INVALID_HANDLE;
        error->records.clear();
        if (!server->attached) return error->records.set(oci::ora::kNoServer, "user side memory corruption: not attached");
        replace_link_(server, nullptr);
        server->attached = false;
        return OCI_SUCCESS;
    });
}

extern "C" sword OCISessionBegin(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 credt, ub4) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        OCISvcCtx* svc = oci::handle_cast<OCISvcCtx>(svchp, OCI_HTYPE_SVCCTX);
        OCIError* error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
        OCISession* session = oci::handle_cast<OCISession>(usrhp, OCI_HTYPE_SESSION);
        if (svc == nullptr || error == nullptr || session == nullptr) return OCI_INVALID_HANDLE;
        oci::ErrorRecords& err = error->records;
        err.clear();
        OCIServer* server = svc->server;
        if (server == nullptr || !server->attached)
            return err.set(oci::ora::kNoServer, "no server attached to the service context");
        if (server->link) return err.set(oci::ora::kUnimplemented, "unimplemented feature: a second session on one server");
        if (credt != OCI_CRED_RDBMS) return err.set(oci::ora::kLoginDenied, oci::ora::kLoginDeniedText);

        oci::Link::Logon logon{server->connect_string, session->username, session->password, session->client_identifier,
                               svc->call_timeout_ms};
        std::unique_ptr<oci::Link> link;
        if (sword status = oci::Link::open(err, logon, server->cancel_slot, link); status != OCI_SUCCESS) return status;
        replace_link_(server, std::shared_ptr<oci::Link>(std::move(link)));
        session->server = server;
        return OCI_SUCCESS;
    });
}

extern "C" sword OCISessionEnd(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        OCISvcCtx* svc = oci::handle_cast<OCISvcCtx>(svchp, OCI_HTYPE_SVCCTX);
        OCIError* error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
        if (svc == nullptr || error == nullptr) return OCI_INVALID_HANDLE;
        error->records.clear();
        OCISession* session = usrhp ? oci::handle_cast<OCISession>(usrhp, OCI_HTYPE_SESSION) : svc->session;
        if (session == nullptr) return OCI_INVALID_HANDLE;
        if (session->server == nullptr) return oci::not_logged_on(error->records);
        replace_link_(session->server, nullptr);
        session->server = nullptr;
        return OCI_SUCCESS;
    });
}

extern "C" sword OCIBreak(void* hndlp, OCIError* errhp) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        OCIError* error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
        OCIServer* server = oci::handle_cast<OCIServer>(hndlp, OCI_HTYPE_SERVER);
        if (OCISvcCtx* svc = oci::handle_cast<OCISvcCtx>(hndlp, OCI_HTYPE_SVCCTX)) server = svc->server;
        if (error == nullptr || server == nullptr) return OCI_INVALID_HANDLE;
        // The target's records belong to its own thread: a break touches none.
        server->cancel_slot.interrupt();
        return OCI_SUCCESS;
    });
}

extern "C" sword OCIReset(void* hndlp, OCIError* errhp) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        OCIError* error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
        bool target_ok = oci::handle_cast<OCIServer>(hndlp, OCI_HTYPE_SERVER) || oci::handle_cast<OCISvcCtx>(hndlp, OCI_HTYPE_SVCCTX);
        if (error == nullptr || !target_ok) return OCI_INVALID_HANDLE;
        // The server answers the interrupted call itself; nothing is left to reset.
        return OCI_SUCCESS;
    });
}

extern "C" sword OCIPing(OCISvcCtx* svchp, OCIError* errhp, ub4 mode) {
    return oci::guarded(oci::records_of(errhp), [&]() -> sword {
        OCISvcCtx* svc = oci::handle_cast<OCISvcCtx>(svchp, OCI_HTYPE_SVCCTX);
        OCIError* error = oci::handle_cast<OCIError>(errhp, OCI_HTYPE_ERROR);
        if (svc == nullptr || error == nullptr) return OCI_INVALID_HANDLE;
        error->records.clear();
        (void)mode;   // OCI_DEFAULT is the only mode
        oci::Link* link = oci::link_of(svc);
        if (link == nullptr) return oci::not_logged_on(error->records);
        return link->idle(error->records);
    });
}
