#pragma once

#include "cards/SmartCardKit.h"

#include <QtCore/QList>

namespace peers {

// The smart-card kit with a memory-card reader and a card of 1022 bytes behind a four-digit PIN, answering the
// kit's commands and status lines as they are documented. The card status lines follow a script: each query
// takes the next entry, the last one repeats.
class FakeSmartCardKit final : public cards::SmartCardKit {
public:
    static constexpr int kCardBytes = 1022;

    bool usable = true;
    QStringList deviceLines{QStringLiteral("Status=valid")};
    QList<QStringList> cardScript{{QStringLiteral("Status=valid")}};
    QByteArray memory = QByteArray(kCardBytes, '\0');
    QString pin = QStringLiteral("b7e4");

    bool active = false;
    int cardQueries = 0;
    QStringList commands;  // the command texts in order

    bool activate() override {
        active = usable;
        return usable;
    }
    QStringList deviceInfo() override { return deviceLines; }
    QStringList cardInfo() override;
    platform::Result<QByteArray> command(const QString& text, const QByteArray& data, int outLength) override;
    platform::Status textCommand(const QString& text, const QString& data) override;

private:
    bool m_pinVerified = false;
};

}  // namespace peers
