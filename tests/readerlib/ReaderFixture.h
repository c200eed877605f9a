#pragma once

#include "ReaderCore.h"
#include "ScriptedReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace readertest {

inline QByteArray bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values) b.append(char(v));
    return b;
}

inline QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text)); }

// A freshly loaded library whose USB reader is a scripted endpoint on an in-process socket pair. The library
// clock runs four times fast: its 2-second waits last 500 ms, room enough for a peer on a loaded machine.
class UsbReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("RFLINK01_USB");
        core.reset();
        core.clock().setScale(0.25);
        core.setUsb(rflink::UsbSeam::fromSpec("fd:" + std::to_string(reader.line().socketPairFd()), core.clock()));
    }
    void TearDown() override {
        core.reset();
        core.clock().setScale(1.0);
    }
    // The request frames the reader got (resynchronisation blocks left out).
    QList<QByteArray> frames() {
        QList<QByteArray> out;
        for (const auto& r : reader.line().requests())
            if (!r.resync) out.append(r.frame);
        return out;
    }

    peers::ScriptedReader reader;
    rflink::ReaderCore& core = rflink::ReaderCore::instance();
};

// The same with the reader on a pseudo-terminal as COM3, opened by CreateCommPort at 115200 baud.
class SerialReaderTest : public UsbReaderTest {
protected:
    void SetUp() override {
        UsbReaderTest::SetUp();
        setenv("RFLINK01_COM3", reader.line().deviceName().toLocal8Bit().constData(), 1);
        const unsigned char ports[] = {3, 0};
        ASSERT_TRUE(core.openPorts(1, ports, 115200));
    }
    void TearDown() override {
        unsetenv("RFLINK01_COM3");
        UsbReaderTest::TearDown();
    }
};

}  // namespace readertest
