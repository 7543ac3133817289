#pragma once

// A backend wrapper that counts what the scanner asks of the HID layer and can fail a listing.
// Its change watches count the waits with no time limit (a scanner asleep until a change).

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hid/hid_backend.h"

namespace calvorn::discovery::testing {

class CountingBackend final : public hid::HidBackend {
public:
    explicit CountingBackend(hid::HidBackend& inner) : inner_(inner) {}

    std::optional<std::vector<std::string>> EnumeratePaths() override {
        ++enumerations;
        if (failing_listings.load() > 0) {
            --failing_listings;
            return std::nullopt;
        }
        return inner_.EnumeratePaths();
    }
    std::optional<hid::HidOpenedPath> Open(std::string_view path,
                                           const hid::HidOpenOptions& options) override {
        ++opens;
        return inner_.Open(path, options);
    }
    bool PathExists(std::string_view path) override {
        ++presence_tests;
        return inner_.PathExists(path);
    }
    std::unique_ptr<hid::HidChangeWatch> WatchChanges() override {
        std::unique_ptr<hid::HidChangeWatch> inner = inner_.WatchChanges();
        if (!inner) {
            return nullptr;
        }
        return std::make_unique<CountingWatch>(std::move(inner), unbounded_waits);
    }

    std::atomic<int> enumerations{0};
    std::atomic<int> opens{0};
    std::atomic<int> presence_tests{0};
    std::atomic<int> failing_listings{0};  // this many listings fail before they work again
    std::atomic<int> unbounded_waits{0};   // watch waits begun with no time limit

private:
    class CountingWatch final : public hid::HidChangeWatch {
    public:
        CountingWatch(std::unique_ptr<hid::HidChangeWatch> inner, std::atomic<int>& unbounded)
            : inner_(std::move(inner)), unbounded_(unbounded) {}
        bool Wait(int timeout_ms) override {
            if (timeout_ms < 0) {
                ++unbounded_;
            }
            return inner_->Wait(timeout_ms);
        }
        void Wake() override { inner_->Wake(); }
        bool SeesEveryChange() const override { return inner_->SeesEveryChange(); }

    private:
        std::unique_ptr<hid::HidChangeWatch> inner_;
        std::atomic<int>& unbounded_;
    };

    hid::HidBackend& inner_;
};

}  // namespace calvorn::discovery::testing
