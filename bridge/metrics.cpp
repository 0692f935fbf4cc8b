/*
 * Counts device events and connections under one lock and renders them, together with samples of
 * the open devices, as Prometheus text. The counting methods only update totals; Render joins them
 * with the samples by device class and name. A device that has been closed therefore keeps its
 * counters in the output.
 */
#include "bridge/metrics.h"

#include <set>
#include <sstream>

namespace qlpos::bridge {
namespace {

// Label values escape backslash, quote and line end.
std::string Escaped(const std::string& text) {
    // A line end is replaced by a backslash and the letter n, so it needs its own case; a
    // backslash or quote stays and gets a backslash in front, so a"b becomes a\"b.
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

// Class POSPrinter and name ReceiptPrinter give {class="POSPrinter",device="ReceiptPrinter"}.
std::string Labels(const std::string& deviceClass, const std::string& name) {
    return "{class=\"" + Escaped(deviceClass) + "\",device=\"" + Escaped(name) + "\"}";
}

}  // namespace

void CMetrics::OutputComplete(const std::string& deviceClass, const std::string& name) {
    CLock lock(m_lock);
    ++m_counters[{deviceClass, name}].completed;
}

void CMetrics::Error(const std::string& deviceClass, const std::string& name, opos::Long resultCode,
                     opos::Long resultCodeExtended, opos::Long response) {
    CLock lock(m_lock);
    Counters& counters = m_counters[{deviceClass, name}];
    ++counters.errors;
    // Failed jobs are a subset of the errors: after three errors of which one was answered with
    // OPOS_ER_CLEAR, errors is 3 and failed is 1.
    if (response == OPOS_ER_CLEAR)
        ++counters.failed;
    counters.lastResultCode = resultCode;
    counters.lastResultCodeExtended = resultCodeExtended;
}

void CMetrics::Connection(bool refused) {
    CLock lock(m_lock);
    // A refused connection adds to the refused total alone, so the two totals do not overlap.
    ++(refused ? m_refused : m_connections);
}

std::string CMetrics::Render(const std::vector<DeviceSample>& open) const {
    // Held until the text is complete, so all counters in one answer belong to the same moment.
    CLock lock(m_lock);
    std::ostringstream out;
    // The format wants HELP and TYPE once per metric name, ahead of its values, so this is called
    // before the loop over the devices.
    const auto family = [&](const char* name, const char* type, const char* help) {
        out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
    };
    family("qlpos_bridge_connections_total", "counter", "WebSocket connections accepted.");
    out << "qlpos_bridge_connections_total " << m_connections << '\n';
    family("qlpos_bridge_refused_total", "counter", "Connections refused at the handshake.");
    out << "qlpos_bridge_refused_total " << m_refused << '\n';

    // A device opened by several pages is one device: its first sample stands for it.
    std::map<Key, const DeviceSample*> samples;
    // The map holds pointers into open, which must stay unchanged while they are used.
    for (const DeviceSample& sample : open)
        samples.emplace(Key{sample.deviceClass, sample.name}, &sample);
    // The union of sampled and counted devices: one that is open but has no events yet is listed,
    // and so is one that is closed but has counts. The set's order is the same for every metric.
    std::set<Key> devices;
    for (const auto& [key, sample] : samples)
        devices.insert(key);
    for (const auto& [key, counters] : m_counters)
        devices.insert(key);

    // The value function gets null for a device without a sample, and a negative result leaves the
    // line out. A closed device thus shows open 0, claimed 0 and the closed state, but no cover or
    // paper lines, since those states are unknown.
    const auto gauge = [&](const char* name, const char* help, auto value) {
        family(name, "gauge", help);
        for (const Key& key : devices) {
            const auto it = samples.find(key);
            const opos::Long v = value(it == samples.end() ? nullptr : it->second);
            if (v >= 0)
                out << name << Labels(key.first, key.second) << ' ' << v << '\n';
        }
    };
    gauge("qlpos_device_open", "1 while a page holds the device open.",
          [](const DeviceSample* s) -> opos::Long { return s ? 1 : 0; });
    gauge("qlpos_device_claimed", "1 while the device is claimed.",
          [](const DeviceSample* s) -> opos::Long { return s ? s->claimed : 0; });
    gauge("qlpos_device_state", "State: 1 closed, 2 idle, 3 busy, 4 error.",
          [](const DeviceSample* s) -> opos::Long { return s ? s->state : OPOS_S_CLOSED; });
    gauge("qlpos_device_cover_open", "1 while the printer's cover is open.",
          [](const DeviceSample* s) -> opos::Long { return s ? s->coverOpen : -1; });
    gauge("qlpos_device_paper_empty", "1 while the receipt paper is out.",
          [](const DeviceSample* s) -> opos::Long { return s ? s->paperEmpty : -1; });
    gauge("qlpos_device_paper_near_end", "1 while the receipt paper is near its end.",
          [](const DeviceSample* s) -> opos::Long { return s ? s->paperNearEnd : -1; });

    // Unlike the gauges, this writes a line for every device, with 0 where nothing was counted.
    // The type is a parameter because the last error codes are overwritten rather than added up,
    // and so are declared as gauges.
    const auto counter = [&](const char* name, const char* type, const char* help,
                             auto value) REQUIRES(m_lock) {
        family(name, type, help);
        for (const Key& key : devices) {
            const auto it = m_counters.find(key);
            out << name << Labels(key.first, key.second) << ' '
                << (it == m_counters.end() ? 0 : value(it->second)) << '\n';
        }
    };
    counter("qlpos_device_jobs_completed_total", "counter", "Asynchronous jobs completed.",
            [](const Counters& c) -> std::int64_t { return c.completed; });
    counter("qlpos_device_jobs_failed_total", "counter", "Jobs cleared after an error.",
            [](const Counters& c) -> std::int64_t { return c.failed; });
    counter("qlpos_device_error_events_total", "counter", "ErrorEvents raised.",
            [](const Counters& c) -> std::int64_t { return c.errors; });
    counter("qlpos_device_last_error_code", "gauge", "ResultCode of the last ErrorEvent.",
            [](const Counters& c) -> std::int64_t { return c.lastResultCode; });
    counter("qlpos_device_last_error_code_extended", "gauge",
            "ResultCodeExtended of the last ErrorEvent.",
            [](const Counters& c) -> std::int64_t { return c.lastResultCodeExtended; });
    return out.str();
}

}  // namespace qlpos::bridge
