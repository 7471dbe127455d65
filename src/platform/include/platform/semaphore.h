/*
 * Counting semaphores with a maximum count, as Windows semaphores have: a post
 * raises the count by one unless it is at the maximum already, in which case
 * the post is refused and reported, and nothing else happens. A waiter that
 * only needs "at least one post since I last looked" (an event) loses nothing
 * by a refused post.
 *
 * A semaphore is an opaque handle from zr_sem_create, given back with
 * zr_sem_destroy once no thread waits on it; any thread may post or wait.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zr_sem zr_sem_t;

/* A new semaphore with count `initial` (at most `maximum`, which is at least
 * 1), or NULL when the heap or the system has none left. */
zr_sem_t* zr_sem_create(uint32_t initial, uint32_t maximum);
/* NULL is accepted and ignored. */
void zr_sem_destroy(zr_sem_t* sem);
/* Raises the count by one and wakes a waiter: true; false when the count is
 * at the maximum already (nothing changes). */
bool zr_sem_post(zr_sem_t* sem);
/* Waits without limit until the count is above zero, then lowers it. */
void zr_sem_wait(zr_sem_t* sem);
/* Lowers the count when it is above zero: true; false at once otherwise. */
bool zr_sem_trywait(zr_sem_t* sem);

#ifdef __cplusplus
}
#endif
