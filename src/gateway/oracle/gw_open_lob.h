/*
 * A LOB locator opened for one request and closed whichever way the request
 * ends, a raise included. A close that fails is logged: the request's own
 * outcome stands.
 */
#pragma once

#include "common/client_log.h"
#include "gw_oracle/gw_handle.h"

class gw_open_lob {
public:
    gw_open_lob(gw_handle* handle, OCILobLocator* locator) : handle_(handle), locator_(locator) {}
    ~gw_open_lob() {
        if (!open_) return;
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCILobClose");
        if (const sword status = OCILobClose(handle_->svc, handle_->err, locator_); status != OCI_SUCCESS)
            gw_ora_call_failed("OCILobClose", status);
    }
    gw_open_lob(const gw_open_lob&) = delete;
    gw_open_lob& operator=(const gw_open_lob&) = delete;

    // Opens the locator in `mode` (OCI_LOB_READONLY or OCI_LOB_READWRITE).
    sword open(ub1 mode) {
        client_log_print(CLIENT_LOG_DEBUG, __FILE__, __LINE__, "%s", "OCILobOpen");
        const sword status = OCILobOpen(handle_->svc, handle_->err, locator_, mode);
        if (status != OCI_SUCCESS) return gw_ora_call_failed("OCILobOpen", status);
        open_ = true;
        return OCI_SUCCESS;
    }

private:
    gw_handle* handle_;
    OCILobLocator* locator_;
    bool open_ = false;
};
