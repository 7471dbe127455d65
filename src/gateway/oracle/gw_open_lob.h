/*
 * A LOB locator opened for one request and closed whichever way the request
 * ends, a raise included. The close reports on an error handle of its own:
 * when the request failed, the session's error handle holds the cause, which
 * the error reply is built from, and a call on it would clear it. A close
 * that fails is logged: the request's own outcome stands.
 */
#pragma once

#include "common/log/client_log.h"
#include "gw_oracle/gw_handle.h"

class gw_open_lob {
public:
    gw_open_lob(gw_handle* handle, OCILobLocator* locator) : handle_(handle), locator_(locator) {}
    ~gw_open_lob() {
        if (close_err_ == nullptr) return;
        if (open_) {
            client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCILobClose");
            if (const sword status = OCILobClose(handle_->svc, close_err_, locator_); status != OCI_SUCCESS) {
                gw_ora_call_failed("OCILobClose", status);
                gw_ora_log_error(close_err_);
            }
        }
        OCIHandleFree(close_err_, OCI_HTYPE_ERROR);
    }
    gw_open_lob(const gw_open_lob&) = delete;
    gw_open_lob& operator=(const gw_open_lob&) = delete;

    // Opens the locator in `mode` (OCI_LOB_READONLY or OCI_LOB_READWRITE).
    sword open(ub1 mode) {
        void* close_err = nullptr;
        if (const sword status = OCIHandleAlloc(handle_->env, &close_err, OCI_HTYPE_ERROR, 0, nullptr);
            status != OCI_SUCCESS)
            return gw_ora_call_failed("OCIHandleAlloc (OCI_HTYPE_ERROR)", status);
        close_err_ = static_cast<OCIError*>(close_err);
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCILobOpen");
        const sword status = OCILobOpen(handle_->svc, handle_->err, locator_, mode);
        if (status != OCI_SUCCESS) return gw_ora_call_failed("OCILobOpen", status);
        open_ = true;
        return OCI_SUCCESS;
    }

private:
    gw_handle* handle_;
    OCILobLocator* locator_;
    OCIError* close_err_ = nullptr;   // made by open(), freed with the holder
    bool open_ = false;
};
