// The machine's logs (ports, interrupts): records appended in order, of which at least the
// newest `limit` are kept; the oldest are dropped in chunks of limit / 16, so that a long run
// neither grows without bound nor pays for a trim on every record. Nothing outside pc/
// includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc::core {

template <class Record>
class BoundedLog {
public:
    explicit BoundedLog(size_t limit) : limit_(limit) {}

    // Appends a record; returns its serial number, by which At() finds it while it is kept.
    uint64_t Append(const Record& record) {
        if (records_.size() >= limit_ + limit_ / 16) {
            const size_t drop = limit_ / 16;
            records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(drop));
            first_ += drop;
        }
        records_.push_back(record);
        return first_ + records_.size() - 1;
    }

    // The record with serial number `serial`; nullptr once it has been dropped or cleared.
    Record* At(uint64_t serial) {
        return serial >= first_ && serial - first_ < records_.size() ? &records_[serial - first_] : nullptr;
    }

    const std::vector<Record>& Records() const { return records_; }

    void Clear() {
        first_ += records_.size();
        records_.clear();
    }

private:
    size_t limit_;
    uint64_t first_ = 0;   // serial number of records_[0]
    std::vector<Record> records_;
};

}  // namespace pc::core
