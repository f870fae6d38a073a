#pragma once
// A full disk as the kernel gives it, for one scope of a test.
#include <csignal>
#include <sys/resource.h>

namespace murmelo::test {

// Files larger than the limit cannot be written by this process while it is in force: the
// kernel's own refusal, as a full disk gives one, part-way through the write.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

}  // namespace murmelo::test
