// IOutputHost: what the printer's output engine and status monitoring need from the printer
// service object that owns them. ServiceObject implements it over its own fields (atomics, and
// a lock for ErrorString) and its EventSink; tests implement it with a recording fake.
//
// Threads. Every member may be called from the application thread, the window thread, the
// port's reader thread and the asynchronous output thread, so each must be safe to call
// concurrently and must neither block for long, nor call into the control object, nor call
// back into the engine or status monitoring: the engine calls the State, error and flag
// members under its output lock. It never holds one of its locks while writing to the port.
//
// Lifetime. The engine calls the host from its output thread only while the engine exists; a
// thread that outlives StopOutputThread stops using the host before the engine's destructor
// returns (see output_engine.h). Declare the engine after the fields these members read, so
// that it goes first.
#pragma once

#include <memory>
#include <string>

#include "platform/base/wintypes.h"
#include "platform/window/window.h"
#include "service/foundation/event_record.h"
#include "service/ports/port.h"

class IOutputHost {
  public:
    // The shared port; null when the process has none. The pointer stays valid while the
    // printer service object is open.
    virtual CPort* OutputPort() = 0;
    // Keeps the shared port from being deleted while the returned share is held (null when
    // there is no port). Asked for only when an output thread outlives StopOutputThread while
    // it may still be inside a Write; the thread lets go of the share as it ends.
    virtual std::shared_ptr<void> RetainOutputPort() = 0;
    // The printer's hidden window, which a Bluetooth link attaches again after a retry.
    virtual HWND OutputWindow() = 0;

    virtual bool IsClaimed() = 0;
    virtual bool IsDeviceEnabled() = 0;
    virtual bool IsAsyncMode() = 0;
    // The entry's Bluetooth flag: a link that gives no response is closed and reopened.
    virtual bool IsBluetooth() = 0;
    // The link's speed in bytes a second: a serial port's from its baud rate; 0 for USB and
    // TCP/IP (the output engine assumes a conservative figure, reply_limit.h).
    virtual DWORD LinkBytesPerSecond() = 0;

    virtual LONG GetState() = 0;
    virtual void SetState(LONG state) = 0;
    virtual bool GetFlagWhenIdle() = 0;
    virtual void SetFlagWhenIdle(bool flag) = 0;
    // ErrorLevel and ErrorString together (PTR_EL_NONE and "" clear them).
    virtual void SetOutputError(LONG errorLevel, WStringView errorString) = 0;
    virtual LONG GetResultCode() = 0;
    virtual void SetResultCode(LONG resultCode) = 0;
    virtual void SetResultCodeExtended(LONG resultCodeExtended) = 0;

    // Appends the record to the EventSink's queue. The engine and status monitoring call it
    // only while DeviceEnabled is TRUE; the host queues unconditionally.
    virtual void QueueEvent(EventRecord record) = 0;
    // Removes the queued output error events (EventSink::RemoveEvents with IsOutputError).
    virtual void RemoveOutputErrorEvents() = 0;
    // The printer answered a status request (TRUE: a reply came), or it did not (FALSE: none
    // came in time, or the port did not take the request): what power reporting follows.
    // TRUE while the host reports power itself (PowerNotify enabled): the power events are
    // then its own, raised with PowerState.
    virtual bool ReportPrinterAnswer(bool answered) = 0;
    // The printer as the trace names it ("POSPrinter\QL-80"); any thread.
    virtual std::string DeviceTraceName() const { return "printer"; }

  protected:
    ~IOutputHost() = default;
};
