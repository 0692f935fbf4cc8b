/*
 * Carries a control object's events into Python callables. Events() hands out callbacks that share
 * ownership of this object; when one fires, it first checks without the GIL whether anyone
 * listens, then takes the GIL, calls the handler through Raise and tells the watcher through
 * Watch. Set and SetWatcher replace the callables under the GIL and mirror their presence in
 * atomic flags, which is what makes the early check possible. Python exceptions end here as
 * unraisable reports, so they do not travel into the code that fired the event.
 */
#include "bindings/python/handlers.h"

#include <string>

namespace py = pybind11;

namespace qlpos::python {

CHandlers::~CHandlers() {
    if (!Py_IsInitialized() || _Py_IsFinalizing())
        return;  // the interpreter is gone: its objects are no longer ours to free
    py::gil_scoped_acquire gil;
    // The references are dropped here, while gil is still in scope. The members' own destructors
    // run after this body, when the GIL has been given back, and must find empty objects by then.
    for (py::object& handler : m_handlers)
        handler = py::object();
    m_watcher = py::object();
}

py::object CHandlers::Get(EEvent event) const {
    const py::object& handler = m_handlers[static_cast<int>(event)];
    return handler ? handler : py::none();
}

// None is stored as an empty object, so the slot's truth value and m_wanted agree. An event that
// read the flag just before a handler was removed still ends well: Raise finds the slot empty and
// returns None.
void CHandlers::Set(EEvent event, py::object handler) {
    const bool wanted = !handler.is_none();
    m_handlers[static_cast<int>(event)] = wanted ? std::move(handler) : py::object();
    m_wanted[static_cast<int>(event)].store(wanted);
}

void CHandlers::SetWatcher(py::object watcher) {
    const bool watched = !watcher.is_none();
    m_watcher = watched ? std::move(watcher) : py::object();
    m_watched.store(watched);
}

void CHandlers::Watch(const char* name, py::tuple args) {
    if (!m_watcher)
        return;
    try {
        // One slot longer than args, because the event's name goes first: a status of 5 reaches
        // the watcher as ("StatusUpdateEvent", 5).
        py::tuple watched(args.size() + 1);
        watched[0] = py::str(name);
        for (std::size_t i = 0; i < args.size(); ++i)
            watched[i + 1] = args[i];
        m_watcher(*watched);
    } catch (py::error_already_set& error) {
        error.discard_as_unraisable(("qlpos watching " + std::string(name)).c_str());
    }
}

py::object CHandlers::Raise(EEvent event, const char* name, py::tuple args) {
    // A copy, not a reference: the handler may replace or remove itself through Set while it runs,
    // and the copy keeps the callable alive until the call returns.
    const py::object handler = m_handlers[static_cast<int>(event)];
    if (!handler)
        return py::none();
    try {
        return handler(*args);
    } catch (py::error_already_set& error) {
        const std::string where = std::string("the ") + name + " handler of " + m_owner;
        error.discard_as_unraisable(where.c_str());
    }
    return py::none();
}

// Each callback captures self, so this object must already be owned by a shared_ptr; otherwise
// shared_from_this throws.
opos::Events CHandlers::Events() {
    // The callbacks keep this object alive as long as a control object may raise them.
    std::shared_ptr<CHandlers> self = shared_from_this();
    opos::Events events;
    events.DataEvent = [self](opos::Long status) {
        // Both checks come before the GIL is asked for. An event nobody listens to costs no wait
        // for it, and a thread that asks for it while the interpreter shuts down may never get it
        // back.
        if (!self->Wanted(EEvent::Data) || _Py_IsFinalizing())
            return;
        py::gil_scoped_acquire gil;
        self->Raise(EEvent::Data, "DataEvent", py::make_tuple(status));
        self->Watch("DataEvent", py::make_tuple(status));
    };
    events.DirectIOEvent = [self](opos::Long eventNumber, opos::Long& data, std::u16string& text) {
        if (!self->Wanted(EEvent::DirectIO) || _Py_IsFinalizing())
            return;
        py::gil_scoped_acquire gil;
        const py::object answer = self->Raise(EEvent::DirectIO, "DirectIOEvent",
                                              py::make_tuple(eventNumber, data, py::cast(text)));
        // The watcher gets the values as they arrived, since the handler's answer is applied only
        // below. ErrorEvent does it the other way round.
        self->Watch("DirectIOEvent", py::make_tuple(eventNumber, data, py::cast(text)));
        // (data, string) goes back to the service object; None keeps both.
        if (answer.is_none())
            return;
        try {
            // Both items are converted before either output is written, so an answer such as (1,
            // None) changes neither data nor text.
            const auto pair = answer.cast<std::pair<opos::Long, std::u16string>>();
            data = pair.first;
            text = pair.second;
        } catch (py::cast_error&) {
            PyErr_SetString(PyExc_TypeError,
                            "a DirectIOEvent handler returns (data, string) or None");
            // Constructing error_already_set takes over the pending TypeError set just above,
            // which leaves the thread's error indicator clear for the code that follows.
            py::error_already_set error;
            error.discard_as_unraisable("the DirectIOEvent handler");
        }
    };
    events.ErrorEvent = [self](opos::Long resultCode, opos::Long resultCodeExtended,
                               opos::Long errorLocus, opos::Long& errorResponse) {
        if (!self->Wanted(EEvent::Error) || _Py_IsFinalizing())
            return;
        py::gil_scoped_acquire gil;
        const py::object answer =
            self->Raise(EEvent::Error, "ErrorEvent",
                        py::make_tuple(resultCode, resultCodeExtended, errorLocus, errorResponse));
        // The handler's answer is the error response; None keeps the preset one.
        if (!answer.is_none()) {
            try {
                errorResponse = answer.cast<opos::Long>();
            } catch (py::cast_error&) {
                PyErr_SetString(PyExc_TypeError,
                                "an ErrorEvent handler returns an OPOS_ER_* response or None");
                py::error_already_set error;
                error.discard_as_unraisable("the ErrorEvent handler");
            }
        }
        // Waits learn the answer the service object gets.
        self->Watch("ErrorEvent",
                    py::make_tuple(resultCode, resultCodeExtended, errorLocus, errorResponse));
    };
    events.OutputCompleteEvent = [self](opos::Long outputId) {
        if (!self->Wanted(EEvent::OutputComplete) || _Py_IsFinalizing())
            return;
        py::gil_scoped_acquire gil;
        self->Raise(EEvent::OutputComplete, "OutputCompleteEvent", py::make_tuple(outputId));
        self->Watch("OutputCompleteEvent", py::make_tuple(outputId));
    };
    events.StatusUpdateEvent = [self](opos::Long status) {
        if (!self->Wanted(EEvent::StatusUpdate) || _Py_IsFinalizing())
            return;
        py::gil_scoped_acquire gil;
        self->Raise(EEvent::StatusUpdate, "StatusUpdateEvent", py::make_tuple(status));
        self->Watch("StatusUpdateEvent", py::make_tuple(status));
    };
    return events;
}

}  // namespace qlpos::python
