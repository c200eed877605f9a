#pragma once

#include "platform/Result.h"
#include "platform/WorkFolder.h"

#include <QtCore/QStringList>

namespace archive {

// The event log VIREO.LOG as the report window shows it, whole or one category at a time.
class EventLogView {
public:
    static constexpr int kCategories = 8;  // filter items 1..8 select categories 00..07; item 0 all
    // The most of VIREO.LOG item 0 shows whole: the log only grows (the other items read it a line at a time).
    static constexpr qint64 kLargestShownFile = 16 << 20;

    explicit EventLogView(const platform::WorkFolder& folder) : m_folder(folder) {}

    // Item 0: every line. Item i: the lines of category i - 1 ("[00]".."[07]" in their first four
    // characters), each shown from its sixth character (without the category and the first blank).
    platform::Result<QStringList> lines(int item) const;
    // Deletes the log; the next logged event starts a new one.
    platform::Status clear() const;

private:
    QString path() const;
    const platform::WorkFolder& m_folder;
};

}  // namespace archive
