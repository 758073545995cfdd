/*
 * Installs a GLib structured-log writer that turns each error, critical or warning record into a
 * gtest failure naming its domain and message. Every record is then passed on to GLib's default
 * writer, so it still prints. The function-local static makes the installation happen once per
 * process.
 */
#include "tests/platform/ui/GLibWarnings.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <string>

namespace kelm::ui::testing {

namespace {

GLogWriterOutput FailOnWarnings(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
    if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0) {
        std::string domain = "?";
        std::string message;
        for (gsize i = 0; i < count; ++i) {
            const std::string key = fields[i].key;
            const auto* value = static_cast<const char*>(fields[i].value);
            // Only fields with length -1 are NUL-terminated text; fields with an explicit length
            // carry binary data and are skipped.
            if (value == nullptr || fields[i].length != -1) {
                continue;  // not a text
            }
            if (key == "GLIB_DOMAIN") domain = value;
            if (key == "MESSAGE") message = value;
        }
        ADD_FAILURE() << "GLib " << ((level & G_LOG_LEVEL_WARNING) != 0 ? "warning" : "critical") << " ("
                      << domain << "): " << message;
    }
    return g_log_writer_default(level, fields, count, data);
}

}  // namespace

void FailTestsOnGLibWarnings() {
    static const bool installed = [] {
        g_log_set_writer_func(FailOnWarnings, nullptr, nullptr);
        return true;
    }();
    (void)installed;
}

}  // namespace kelm::ui::testing
