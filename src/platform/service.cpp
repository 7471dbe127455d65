/*
 * The foreground service dispatcher; see platform/service.h.
 *
 * The stop signals and the ignored ones (SIGHUP, SIGUSR1, SIGUSR2) are
 * blocked before the service thread starts, so that thread and every thread
 * it creates inherit the block and only the dispatcher's sigtimedwait takes
 * them: an ignored signal is handed to the observer in ordinary thread
 * context, where it may log. The dispatcher wakes at least every
 * kPollMs to notice a STOPPED that the service reported on its own.
 *
 * State: one record under one mutex; the condition variable announces a
 * reported STOPPED.
 */
#include "platform/service.h"

#include <signal.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "platform/thread.h"

namespace {

constexpr uint32_t kPollMs = 100;
constexpr size_t kServiceStackSize = 1 << 20;

struct Service {
    std::mutex mutex;
    std::condition_variable stopped_cv;
    bool dispatching = false;
    zr_svc_ctrl_handler_t handler = nullptr;
    zr_svc_status_t status{};
    bool stopped = false;
};

Service service_;

struct MainCall {
    zr_svc_main_t service_main;
    int argc;
    char** argv;
};

MainCall main_call_;
std::atomic<zr_svc_signal_observer_t> ignored_observer_{nullptr};

bool is_stop_signal_(int signo) { return signo == SIGTERM || signo == SIGINT; }

void* service_thread_(void* arg) {
    const auto* call = static_cast<const MainCall*>(arg);
    call->service_main(call->argc, call->argv);
    return nullptr;
}

bool wait_stopped_(uint32_t ms) {
    std::unique_lock<std::mutex> lock(service_.mutex);
    return service_.stopped_cv.wait_for(lock, std::chrono::milliseconds(ms), [] { return service_.stopped; });
}

zr_svc_ctrl_handler_t registered_handler_() {
    std::lock_guard<std::mutex> lock(service_.mutex);
    return service_.handler;
}

}  // namespace

extern "C" int zr_svc_run_dispatcher(const char*, zr_svc_main_t service_main, int argc, char** argv) {
    sigset_t taken;
    sigemptyset(&taken);
    for (int signo : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2}) sigaddset(&taken, signo);
    pthread_sigmask(SIG_BLOCK, &taken, nullptr);
    {
        std::lock_guard<std::mutex> lock(service_.mutex);
        service_.dispatching = true;
    }
    main_call_ = {service_main, argc, argv};
    const int rc = zr_thread_create(kServiceStackSize, service_thread_, &main_call_);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    bool stop_requested = false;
    bool stop_delivered = false;
    const timespec poll{0, static_cast<long>(kPollMs) * 1000000L};
    for (;;) {
        if (!stop_requested) {
            const int signo = sigtimedwait(&taken, nullptr, &poll);
            if (is_stop_signal_(signo)) {
                stop_requested = true;
            } else if (signo > 0) {
                if (zr_svc_signal_observer_t observer = ignored_observer_.load()) observer(signo);
            }
        }
        if (stop_requested && !stop_delivered) {
            // A stop that comes before the handler is registered waits for it.
            zr_svc_ctrl_handler_t handler = registered_handler_();
            if (handler != nullptr) {
                stop_delivered = true;
                handler(ZR_SVC_CONTROL_STOP);
            }
        }
        if (wait_stopped_(stop_requested ? kPollMs : 0)) return 0;
    }
}

extern "C" void zr_svc_set_ignored_signal_observer(zr_svc_signal_observer_t observer) {
    ignored_observer_.store(observer);
}

extern "C" bool zr_svc_register_ctrl_handler(const char*, zr_svc_ctrl_handler_t handler) {
    std::lock_guard<std::mutex> lock(service_.mutex);
    if (!service_.dispatching || service_.handler != nullptr) return false;
    service_.handler = handler;
    return true;
}

extern "C" bool zr_svc_set_status(const zr_svc_status_t* status) {
    {
        std::lock_guard<std::mutex> lock(service_.mutex);
        if (service_.handler == nullptr) return false;
        service_.status = *status;
        if (status->current_state == ZR_SVC_STOPPED) service_.stopped = true;
    }
    service_.stopped_cv.notify_all();
    return true;
}
