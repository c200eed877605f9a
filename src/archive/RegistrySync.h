#pragma once

#include "archive/RegistryLine.h"
#include "platform/Result.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace archive {

// The registry exchange with the online service: "/vol/authDown.asp" hands out the service's copy of a
// registry, "/vol/authUp.asp" takes the whole registry. The signed POST itself belongs to the online client;
// the program lends it as a function (URL, form-encoded body) -> reply text ("0" failed transfer, "" no
// session).
class RegistrySync {
public:
    using SignedPost = std::function<QString(const QString& url, const QString& postData)>;

    // `host`: the online service's main host, read at every request.
    RegistrySync(SignedPost post, std::function<QString()> host);

    // The service's copy: "000" CR LF followed by the registry text. A reply of any other form fails
    // (BadReply, the reply in the detail); so does a copy without a line (Refused) or with a line that is not a
    // registry line (BadLine): a registry is never replaced by nothing or by damaged text.
    platform::Result<QStringList> download(RegistryKind kind, const QString& machineCode) const;
    // Sends the whole registry; only the reply "000" is success (BadReply with the reply in the detail).
    platform::Status upload(RegistryKind kind, const QString& machineCode, const QStringList& list) const;

    // The registry text as it travels: every line followed by CR LF; control characters, characters above
    // 127 (by their Windows-1252 byte), blank, "#", "%", "*", "+", "<", ">", "&", "'" and "=" as "%XX".
    static QString encodeText(const QStringList& list);
    // A reply as the service words it: "+" is a blank, "%XX" (01..FF) the Windows-1252 character.
    static QString decodeReply(const QString& reply);

private:
    QString url(const char* page) const;
    SignedPost m_post;
    std::function<QString()> m_host;
};

}  // namespace archive
