/*
 * The connection to the Zorvan server and its message buffers.
 *
 * A connection (gw_zrconn_t) owns two message buffers: the receive buffer
 * holds the request being served (its body bytes and the decoded record), the
 * send buffer the reply being built (the record, its encoded bytes and, for a
 * FETCH reply, the row block in the extra array). Both alternate between empty
 * and ready; gw_zrconn_reset empties them after every request. A message
 * array keeps its capacity up to GW_ARRAY_KEEP_CAPACITY, so a session reuses
 * its buffers; one that a large message grew beyond that is given back, so
 * no session keeps what a single request needed.
 *
 * Every byte received is hostile: the receive array grows only as body bytes
 * arrive, never to a size word alone, and only within the process's budget of
 * body bytes; a header or body cut short by the peer is a closed connection;
 * a type that is not a request, a request that needs a logon the session has
 * not made, a body larger than its type can carry (gw_limits.h) or a body the
 * decoder refuses is a protocol violation that leaves the byte stream out of
 * step (the out_of_step flag), so the session loop answers it and then ends
 * the session. Each receive and send keeps to the time limits of
 * gw_limits.h; a limit that passes raises ERROR_IO_SOCKET_TIMEOUT.
 *
 * Ownership: the connection, its arrays and records come from its own region
 * allocator, made under the session allocator. A received record's texts
 * point into the receive array and its arrays come from that array's
 * allocator: valid until the next reset. A reply's owned texts and arrays
 * must come from the send message array's allocator (the builders take them
 * there); the reset releases them.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "common/alloc/allocator.h"
#include "zrmsg/zrmsg.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct gw_dblink gw_dblink_t;

enum {
    GW_ARRAY_INITIAL_CAPACITY = 65536,
    /* A body is read in steps; each grows the receive array by at most
     * max(GW_BODY_STEP_MIN, its capacity), so memory follows what arrived. */
    GW_BODY_STEP_MIN = 1 << 20,
    /* The largest message array capacity a reset keeps. */
    GW_ARRAY_KEEP_CAPACITY = 1 << 20,
    /* A receive takes up to this many bytes at once: a small request comes
     * whole with its header, in one read. */
    GW_READ_AHEAD = 4096,
};

/* A growable byte buffer with a region allocator of its own. */
typedef struct gw_array {
    allocator_t* allocator;
    uint8_t* data;
    uint32_t used;
    uint32_t capacity;
} gw_array_t;

/* One direction of a connection. */
typedef struct gw_msgbuf {
    gw_array_t msg;     /* the encoded reply, or the received body */
    gw_array_t extra;   /* the row block sent behind the reply; never set up for receiving */
    uint8_t extra_flag; /* 1: send extra behind the message */
    zrmsg_t* record;    /* zrmsg_get_max_msg_size bytes, reused for every message */
    uint8_t ready;      /* 1: the record holds a built reply or a decoded request */
    /* Body offset of the elements of the array a decode left in the body
     * (a batch's values, read a run at a time with zrmsg_struct_read); -1
     * when none was kept. */
    int64_t kept_at;
} gw_msgbuf_t;

typedef struct gw_zrconn {
    allocator_t* allocator;
    int32_t fd; /* -1 until a socket is attached */
    uint8_t connected;          /* the CONNECT reply has been sent */
    uint8_t big_endian_offsets; /* set by the logon; read by the row packer */
    uint8_t out_of_step;        /* a protocol violation left unread or unusable bytes */
    uint8_t special_port;       /* a connection of the second port (its own idle limit) */
    /* The session's dblink record, read for its logon flag: requests that
     * need a logon are refused at their header until it is set. */
    const gw_dblink_t* dblink;
    uint32_t protocol_errors;   /* the peer's protocol errors; only the first is logged */
    uint32_t peer_host;         /* the peer's IPv4 address, network order; 0 unknown */
    uint32_t logon_failures;    /* logons refused on this connection */
    /* zr_sock_clock_ms by which a main-port peer must have logged on, and
     * by which the logon's database connect ends on either port */
    int64_t logon_deadline_ms;
    uint8_t logon_counted;      /* counted among its host's pending logons (gw_peer_hosts.h) */
    uint32_t budget_taken;      /* body bytes of the process budget the receive holds */
    /* Bytes received past what the receive consumed so far (the start of a
     * body, or of the next request), from ahead_start to ahead_end. */
    uint32_t ahead_start;
    uint32_t ahead_end;
    /* A wait for the next request already saw the socket readable: the
     * receive does not wait again before reading. */
    uint8_t request_readable;
    /* zr_sock_clock_ms when the last request that executes or fetches
     * ended: an idle session's open cursors wait from then, whatever other
     * requests (PINGs) came since; the idle hook acts once per such wait
     * (idle_acted), see gw_session.cpp. */
    int64_t cursors_used_ms;
    uint8_t idle_acted;
    uint8_t ahead[GW_READ_AHEAD];
    gw_msgbuf_t send;
    gw_msgbuf_t recv;
} gw_zrconn_t;

/* Arrays. gw_array_reserve grows the capacity to max(needed, 2 * capacity)
 * when it is below `needed`, keeping the contents, and returns the used
 * length; a need above UINT32_MAX raises ERROR_OUT_OF_PHYSICAL_MEM. */
void gw_array_init(allocator_t* owner, gw_array_t* array);
uint32_t gw_array_reserve(gw_array_t* array, uint64_t needed);
void gw_array_clear(gw_array_t* array);
/* Frees the data block to the array's allocator (the row packer replaces it). */
void gw_array_free_data(gw_array_t* array);
/* An array record taken from `owner` and set up as gw_array_init does; a
 * raise (out of memory) leaves nothing behind. Freed with gw_array_free on
 * the same owner, which deletes the array's allocator with its data and
 * frees the record. */
gw_array_t* gw_array_new(allocator_t* owner);
void gw_array_free(allocator_t* owner, gw_array_t* array);

/* The send step of one buffer: encodes its record (header and body) into
 * the message array, grown to the encoded size, and sets the used length.
 * Raises what the encoder raises for a record the wire cannot carry. */
void gw_msgbuf_serialize(gw_msgbuf_t* buffer);
/* The receive step of one buffer: decodes the body in the message array
 * (its used length) into the record, whose type, body size and tsn the
 * header set, and marks the buffer ready, before decoding, so that a reset
 * releases what a refused decode took. True when the body decoded; false
 * with the body offset where a check failed in *failed_at (may be NULL).
 * Texts and arrays of the record come from the message array's allocator.
 * `kept_field` >= 0: the elements of that array field are checked and left
 * in the body, at kept_at (zrmsg_deserialize_body_keeping). */
bool gw_msgbuf_deserialize(gw_msgbuf_t* buffer, int32_t kept_field, int64_t* failed_at);
/* Empties one buffer: releases what a ready record holds, zeroes its header
 * words, clears the ready and extra flags and the used lengths. */
void gw_msgbuf_reset(gw_msgbuf_t* buffer);

/* A new connection from `allocator` (the session allocator), socket -1. */
gw_zrconn_t* gw_zrconn_new(allocator_t* allocator);
/* Deletes the connection's allocator and frees the record to `allocator`. */
void gw_zrconn_free(allocator_t* allocator, gw_zrconn_t* conn);
/* Attaches the socket (>= 0): non-blocking mode (so that every wait keeps
 * to the time limits), TCP_NODELAY and TCP keepalive (gw_limits.h). */
void gw_zrconn_set_socket(gw_zrconn_t* conn, int32_t fd);
/* Closes an attached socket: ends the write direction, reads off what the
 * peer still sends for at most 500 ms and 1 MiB (so the close does not reset
 * the connection under the last reply), then closes. The close result, 0
 * when none was attached. */
int32_t gw_zrconn_close(gw_zrconn_t* conn);

/* Closes an attached socket at once, without the drain of gw_zrconn_close:
 * for a peer that is owed no reply and is being given up on. */
void gw_zrconn_drop(gw_zrconn_t* conn);

/* Whether `type` is one of the 22 request types the gateway accepts. */
bool gw_is_request_type(uint32_t type);

/* Waits for the next request within the connection's idle limit, then reads
 * and decodes it within the message limit into the receive buffer. Raises
 * ERROR_GW_CONN_CLOSED when the peer closed before or inside the message,
 * ERROR_IO on a socket failure, ERROR_IO_SOCKET_TIMEOUT when a limit passed,
 * ERROR_GW_INVALID_PROTOCOL (out_of_step set) for a refused type, a request
 * before its logon, an oversized body, a malformed body, or a LONG_READ
 * whose text cannot hold the cursor id, and ERROR_OUT_OF_PHYSICAL_MEM
 * (out_of_step set) when the body budget stayed exhausted. */
void gw_zrconn_recv(gw_zrconn_t* conn);
/* gw_zrconn_recv with another limit for the start of the message:
 * `start_ms` (-1: none) in place of the connection's idle limit. For the
 * messages a request reads while it runs (its PUT_DATA). */
void gw_zrconn_recv_within(gw_zrconn_t* conn, int64_t start_ms);
/* Whether the bytes read ahead hold a whole request (header and body). */
bool gw_zrconn_request_held(const gw_zrconn_t* conn);
/* Reads what the socket holds, without waiting, into the read-ahead buffer
 * and tells what is there: GW_ARRIVED_REQUEST when a whole request is held
 * or the peer closed or the socket failed (gw_zrconn_recv then returns or
 * raises without waiting on the peer), GW_ARRIVED_PART for less than a
 * request, GW_ARRIVED_TOO_LARGE for a request that does not fit the
 * buffer. For a thread that serves many connections. */
enum { GW_ARRIVED_PART = 0, GW_ARRIVED_REQUEST = 1, GW_ARRIVED_TOO_LARGE = 2 };
int32_t gw_zrconn_take_arrived(gw_zrconn_t* conn);
/* gw_zrconn_recv, then the received type. */
uint32_t gw_zrconn_recv_type(gw_zrconn_t* conn);

/* Sends the built reply, with the row block behind it when the extra flag is
 * set, in one write, and empties the send buffer, so a reply goes out at most
 * once. Sends nothing when no reply is ready. Write failures raise ERROR_IO,
 * a peer that does not take the reply within the reply limit
 * ERROR_IO_SOCKET_TIMEOUT. */
void gw_zrconn_send_reply(gw_zrconn_t* conn);
/* Empties the send and the receive buffer, frees the data block of a
 * message array grown past GW_ARRAY_KEEP_CAPACITY (the next reserve takes a
 * new one) and gives the body's bytes back to the budget. Never raises. */
void gw_zrconn_reset(gw_zrconn_t* conn);

/* Builds the CONNECT reply with the session's character-set id in the send
 * buffer. */
void gw_connect_reply(gw_zrconn_t* conn, int32_t charset_id);

#ifdef __cplusplus
}
#endif
