/*
 * Builds the names and docstrings that the bound Python methods show. PythonName turns a table
 * parameter's name into snake case, and MethodDoc looks a method up and names its by-reference
 * parameters as results, using PythonName for each. Both pass their text to Keep, which stores it
 * for good and returns a pointer that stays valid.
 */
#include "bindings/python/methods.h"

#include <deque>
#include <mutex>
#include <string>

#include "platform/sync/mutex.h"

namespace qlpos::python {
namespace {

// The texts handed to pybind11, which keeps their pointers; only added to, under the lock.
CMutex g_textsLock;
// A deque, because appending to it leaves the existing strings where they are. A vector would move
// them as it grows, and pointers into short strings, which hold their characters inside the
// object, would dangle.
std::deque<std::string> g_texts GUARDED_BY(g_textsLock);

const char* Keep(std::string text) {
    CLock lock(g_textsLock);
    return g_texts.emplace_back(std::move(text)).c_str();
}

}  // namespace

const char* PythonName(std::string_view parameter, bool byRef) {
    // The p goes only when a capital follows, so a by-reference "pData" becomes "data" while
    // "position" keeps its p.
    if (byRef && parameter.size() > 1 && parameter[0] == 'p' && parameter[1] >= 'A' &&
        parameter[1] <= 'Z')
        parameter.remove_prefix(1);
    std::string name;
    for (std::size_t i = 0; i < parameter.size(); ++i) {
        const char c = parameter[i];
        // Every capital starts a new word, also within a run of them: "OutputID" becomes
        // "output_i_d".
        if (c >= 'A' && c <= 'Z') {
            if (i > 0)
                name += '_';
            name += static_cast<char>(c - 'A' + 'a');
        } else {
            name += c;
        }
    }
    return Keep(std::move(name));
}

const char* MethodDoc(opos::DeviceClass cls, std::string_view method) {
    const opos::MethodEntry* entry = opos::FindMethod(cls, method);
    std::string outputs;
    std::size_t count = 0;
    // A method the table lacks gets the same text as one without outputs.
    if (entry) {
        for (const opos::MethodParam& param : entry->params) {
            if (!param.byRef)
                continue;
            // count++ is zero only for the first output, which therefore gets no comma: pData and
            // pString give "data, string".
            outputs += (count++ ? ", " : "") + std::string(PythonName(param.name, true));
        }
    }
    std::string doc = "The standard method " + std::string(method) + ". ";
    if (count == 1)
        doc += "Returns " + outputs + " as the device left it (given: the initial value). ";
    else if (count > 1)
        doc += "Returns (" + outputs + ") as the device left them (given: the initial values). ";
    doc += "Raises OposError unless the device answers OPOS_SUCCESS.";
    return Keep(std::move(doc));
}

}  // namespace qlpos::python
