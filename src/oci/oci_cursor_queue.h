/*
 * Rows and commands a link keeps per server cursor between calls: the
 * batches read from the server and not handed out yet (in order), and the
 * cursors to CLOSE with the next pipeline. No I/O; the link fills and
 * drains it.
 */
#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "oci_error.h"
#include "oci_fetch_size.h"
#include "oci_pg.h"

namespace oci {

// One FETCH result of a cursor.
struct Batch {
    PgResult rows;
    ub4 asked = 0;               // rows the FETCH asked for
    int offset = 0;              // rows already handed out
    ValueLengths lengths;        // read when the batch is first handed out
    sword status = OCI_SUCCESS;
    ErrorRecords records;        // the failure, when status is not OCI_SUCCESS
    // A server warning ("ORA-nnnnn: text") of a batch read in another call
    // than the one it is handed out in; 0 none.
    sb4 warning_code = 0;
    std::string warning_text;
};

class CursorQueue {
public:
    void push_back(const std::string& cursor, Batch batch) { batches_[cursor].push_back(std::move(batch)); }
    // A batch with rows not handed out yet goes back to the head.
    void push_front(const std::string& cursor, Batch batch) { batches_[cursor].push_front(std::move(batch)); }
    bool has_batch(const std::string& cursor) const;
    // Takes the cursor's first batch; false when it has none.
    bool pop(const std::string& cursor, Batch& out);
    // Drops what the cursor has queued.
    void forget(const std::string& cursor) { batches_.erase(cursor); }
    // Takes all the cursor has queued, to be put back with restore().
    std::deque<Batch> take(const std::string& cursor);
    // Puts `batches` back ahead of what the cursor queued since.
    void restore(const std::string& cursor, std::deque<Batch> batches);

    void close_later(const std::string& cursor) { closes_.push_back(cursor); }
    const std::vector<std::string>& closes() const { return closes_; }
    void closes_sent() { closes_.clear(); }

    // The block ended: its cursors and their rows are gone, but for the
    // cursors `keep` names (held ones that outlive it).
    void clear(const std::set<std::string>& keep = {});

private:
    std::map<std::string, std::deque<Batch>> batches_;
    std::vector<std::string> closes_;
};

}  // namespace oci
