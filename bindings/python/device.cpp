/*
 * Carries a Python device's calls to its control object and turns failed result codes into Python
 * exceptions. Open, Close and the setters share one pattern: fetch the control object, make the
 * call in an inner block without the GIL, then check the result once the GIL is held again. A
 * failure goes through ThrowOposError or ThrowOpenError to Throw, which builds the exception from
 * the class kept by SetOposErrorClass. The getters hand back what they read and check no result
 * code.
 */
#include "bindings/python/device.h"

#include "controls/result_text.h"
#include "controls/typed_properties.h"

namespace py = pybind11;

namespace qlpos::python {
namespace {

// Owned for the process's life: the class outlives every device, and a static py::object
// would be let go after the interpreter has ended.
PyObject* g_pOposErrorClass = nullptr;

// "OPOS_E_TIMEOUT" from "OPOS_E_TIMEOUT (112): ..."; "" for a code without a name.
std::string CodeName(const std::string& text) {
    // rfind with position 0 matches only at the very start, so it is a prefix test. Text without "
    // (" also gives an empty name.
    const std::size_t end = text.find(" (");
    return end == std::string::npos || text.rfind("unknown", 0) == 0 ? std::string()
                                                                     : text.substr(0, end);
}

// Needs the GIL, since it creates Python objects from its first dict entry on. The details become
// keyword arguments of the exception class, so their keys must match the names its constructor
// accepts.
[[noreturn]] void Throw(const char* method, opos::Long result, opos::Long extended,
                        py::object openResult) {
    const std::string text = opos::ResultText(result);
    // An extended code means something only after OPOS_E_EXTENDED.
    const std::string extendedText =
        result == OPOS_E_EXTENDED ? opos::ResultText(extended) : std::string();
    py::dict details;
    details["result"] = result;
    details["extended"] = extended;
    details["name"] = CodeName(text);
    details["text"] = text;
    details["extended_name"] = CodeName(extendedText);
    details["extended_text"] = extendedText;
    details["method"] = method;
    details["open_result"] = openResult;
    if (!openResult.is_none())
        details["open_text"] = opos::ResultText(openResult.cast<opos::Long>());
    py::handle type(g_pOposErrorClass ? g_pOposErrorClass : PyExc_RuntimeError);
    py::object error = type(**details);
    // The error must be set first: error_already_set takes over the pending Python error when it
    // is constructed.
    PyErr_SetObject(type.ptr(), error.ptr());
    throw py::error_already_set();
}

}  // namespace

void SetOposErrorClass(py::handle type) {
    // The new reference is taken before the old one is dropped, so setting the same class again
    // cannot free it in between. Both calls accept null.
    Py_XINCREF(type.ptr());
    Py_XDECREF(g_pOposErrorClass);
    g_pOposErrorClass = type.ptr();
}

void ThrowOposError(opos::CControlObject& control, const char* method, opos::Long result) {
    opos::Long extended;
    {
        // The block ends before Throw, which needs the GIL back.
        py::gil_scoped_release released;
        extended = control.ResultCodeExtended();
    }
    Throw(method, result, extended, py::none());
}

void ThrowOpenError(opos::CControlObject& control, opos::Long result) {
    // The extended code is passed as 0, so a failed Open is told apart by its open_result instead.
    Throw("Open", result, 0, py::cast(control.OpenResult()));
}

CDeviceBase::CDeviceBase() : m_handlers(std::make_shared<CHandlers>()) {}

void CDeviceBase::Open(const std::string& name) {
    opos::CControlObject& control = Control();
    opos::Long result;
    {
        // Held only for the call itself: leaving the block takes the GIL back before an exception
        // can be built.
        py::gil_scoped_release released;
        result = control.Open(name);
    }
    if (result != OPOS_SUCCESS)
        ThrowOpenError(control, result);
}

void CDeviceBase::Close() {
    opos::CControlObject& control = Control();
    opos::Long result;
    {
        // Close waits for event handlers still running, which need the GIL.
        py::gil_scoped_release released;
        result = control.Close();
    }
    if (result != OPOS_SUCCESS)
        ThrowOposError(control, "Close", result);
}

bool CDeviceBase::IsOpen() {
    opos::CControlObject& control = Control();
    // No inner block is needed, as the result is a plain bool and nothing after the call touches
    // Python.
    py::gil_scoped_release released;
    return control.IsOpen();
}

opos::Long CDeviceBase::GetNumber(opos::Long index, const char*) {
    opos::CControlObject& control = Control();
    py::gil_scoped_release released;
    return control.GetPropertyNumber(index);
}

// The property's name serves only the error, where it appears as the method that failed.
void CDeviceBase::SetNumber(opos::Long index, const char* name, opos::Long value) {
    opos::CControlObject& control = Control();
    opos::Long result;
    {
        py::gil_scoped_release released;
        result = opos::typed::SetNumber(control, index, value);
    }
    if (result != OPOS_SUCCESS)
        ThrowOposError(control, name, result);
}

std::string CDeviceBase::GetString(opos::Long index, const char*) {
    opos::CControlObject& control = Control();
    // The text is built as a C++ string, so no Python object is made while the GIL is released.
    py::gil_scoped_release released;
    return opos::typed::GetStringUtf8(control, index);
}

void CDeviceBase::SetString(opos::Long index, const char* name, const std::string& text) {
    opos::CControlObject& control = Control();
    opos::Long result;
    {
        py::gil_scoped_release released;
        result = opos::typed::SetStringUtf8(control, index, text);
    }
    if (result != OPOS_SUCCESS)
        ThrowOposError(control, name, result);
}

}  // namespace qlpos::python
