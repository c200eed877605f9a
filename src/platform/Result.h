#pragma once

#include <QtCore/QString>

#include <utility>
#include <variant>

namespace platform {

// What went wrong, in words the caller can act on. Subsystems add their own members at the end.
enum class Fault {
    None,
    FileMissing,
    OpenFailed,
    ReadFailed,
    WriteFailed,
    BadLine,
    BadReply,
    Checksum,
    LinkDropped,
    TimedOut,
    Refused,
    Cancelled,
    NotConfigured,
    Busy,
};

struct Error {
    Fault fault = Fault::None;
    int messageNo = 0;      // number in the message table, 0 when the caller chooses the text
    QString detail;         // for the event log, never for the user
};

template <class T>
struct Result {
    std::variant<T, Error> v;

    Result(T value) : v(std::in_place_index<0>, std::move(value)) {}
    Result(Error e) : v(std::in_place_index<1>, std::move(e)) {}

    bool ok() const { return v.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<0>(v); }
    T& value() { return std::get<0>(v); }
    const Error& error() const { return std::get<1>(v); }
    Fault fault() const { return ok() ? Fault::None : error().fault; }
};

using Status = Result<std::monostate>;

inline Status success() { return Status(std::monostate{}); }
inline Error failure(Fault f, QString detail = {}, int messageNo = 0) { return Error{f, messageNo, std::move(detail)}; }

}  // namespace platform
