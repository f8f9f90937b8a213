/*
 * Carries out the marking and updating of the lazy graph. Staleness travels downstream: a write
 * calls markDependentsDirty, and outputs and receptors pass the mark on, stopping where a node is
 * already dirty. Values are fetched upstream on demand: getValue calls update, which first updates
 * the sources recursively and then, in an output, runs the link. Outputs, receptors and flags
 * clear their dirty mark before that work and set it again if the work throws.
 */
#include "dataflow/VyDataflowNode.hpp"

#include "core/VyException.hpp"

#include <cstdlib>
#include <exception>

#if defined(__GNUC__)
#include <cxxabi.h>
#endif

namespace Vy {

void throwBadAnyCast() { throw DfgBadAnyCast{}; }

void throwBadFunctionCall() { throw DfgBadFunctionCall{}; }

void markDependentsDirty(DfgSinks const & sinks)
{
    // Indexed: a dependent's marking never adds sinks here, but indexing stays
    // valid even if it did.
    for (size_t ii = 0; ii < sinks.size(); ++ii)
        if (std::shared_ptr<DfgDependent> dep = sinks[ii].lock())
            dep->markDirty();
}

DfgInput::~DfgInput()
{
    if (std::uncaught_exceptions() == 0 && value.has_value() && onDestruct) {
        try {
            onDestruct(value);
        }
        catch (...) {
            // Saving settings must never end the program's shutdown.
        }
    }
}

std::any * DfgInput::valueForWrite()
{
    // Marking comes first because the caller writes through the returned pointer later, and
    // nothing observes that write. A pointer kept across a later read would change the value
    // without making any dependent stale.
    markSinksDirty();
    return &value;
}

namespace {
namespace VY_LOCAL {

// Runs the link, naming this output's value type in the failure's context.
void runLink(DfgOutput & out)
{
    try {
        // Tested inside the try block, so that a missing link is reported with this output's
        // context as well.
        if (!out.link)
            throwBadFunctionCall();
        out.link(out.sources, out.value);
    }
    catch (VyException & e) {
        // An output made without an initial value still holds nothing if its first run fails; the
        // type is then given as "void".
        e.addContext("Executing DfgOutput link", dfgValueTypeName(out.value));
        throw; // the same object, so a cancellation or user error keeps its kind
    }
    catch (std::exception const & e) {
        VyException wrapped{"std::exception", String8(e.what())};
        wrapped.addContext("Executing DfgOutput link", dfgValueTypeName(out.value));
        throw wrapped;
    }
    catch (...) {
        throwVyException("Unknown exception executing DfgOutput link", dfgValueTypeName(out.value));
    }
}

}
}

void DfgOutput::update()
{
    if (!dirty)
        return;
    // Cleared first so that nothing reached during the update sees this node as
    // stale; set again on failure.
    dirty = false;
    try {
        // Sources are updated outside runLink, so a failing source does not also gain this
        // output's link context. The link then finds them current.
        for (DfgNodePtr const & src : sources)
            src->update();
        VY_LOCAL::runLink(*this);
    }
    catch (...) {
        dirty = true;
        throw;
    }
}

std::any const * DfgOutput::getValue()
{
    update();
    return &value;
}

void DfgOutput::markDirty()
{
    // When two paths lead from one input to this output, the mark arriving by the second path ends
    // here.
    if (dirty)
        return; // everything downstream is stale already
    dirty = true;
    markDependentsDirty(sinks);
}

void DfgOutput::addSource(DfgNodePtr const & source)
{
    // weak_from_this gives an empty pointer unless a shared_ptr owns this output; the source would
    // then hold a sink it can never mark.
    source->addSink(weak_from_this());
    sources.push_back(source);
    markDirty();
}

std::shared_ptr<DfgOutput> makeDfgOutput() { return std::make_shared<DfgOutput>(); }

void DfgReceptor::update()
{
    VY_ASSERT(source);
    if (!dirty)
        return;
    // A receptor computes nothing itself. Clearing the flag lets the next mark pass through to its
    // dependents again.
    dirty = false;
    try {
        source->update();
    }
    catch (...) {
        dirty = true;
        throw;
    }
}

std::any const * DfgReceptor::getValue()
{
    update();
    return source->getValue();
}

void DfgReceptor::markDirty()
{
    if (dirty)
        return;
    dirty = true;
    markDependentsDirty(sinks);
}

void DfgReceptor::setSource(DfgNodePtr const & src)
{
    VY_ASSERT(!source);
    VY_ASSERT(src);
    source = src;
    markDirty();
}

bool DirtyFlag::checkUpdate()
{
    if (!dirty)
        return false;
    dirty = false;
    try {
        // This also re-arms the flag: a source left dirty would stop the next mark at itself, and
        // the flag would miss later changes.
        for (DfgNodePtr const & src : sources)
            src->update();
    }
    catch (...) {
        dirty = true;
        throw;
    }
    return true;
}

std::shared_ptr<DirtyFlag> makeDirtyFlag(DfgNodePtrs const & nodes)
{
    // The flag starts dirty, so the first checkUpdate reports a change even if nothing was
    // written.
    std::shared_ptr<DirtyFlag> flag = std::make_shared<DirtyFlag>();
    flag->sources = nodes;
    for (DfgNodePtr const & node : nodes)
        node->addSink(flag);
    return flag;
}

std::shared_ptr<DirtyFlag> makeDirtyFlag(DfgNodePtr const & node) { return makeDirtyFlag(DfgNodePtrs{node}); }

void setInputsToDefault(DfgNodePtrs const & nodes)
{
    // Visited nodes are not remembered: an input shared by two outputs is reset twice, to the same
    // value.
    for (DfgNodePtr const & node : nodes) {
        if (DfgInput * input = dynamic_cast<DfgInput *>(node.get())) {
            if (input->defaultValue.has_value()) {
                input->value = input->defaultValue;
                input->markSinksDirty();
            }
        } else if (DfgOutput * output = dynamic_cast<DfgOutput *>(node.get()))
            setInputsToDefault(output->sources);
        else
            throwVyExceptionMsg("setInputsToDefault unhandled type");
    }
}

String8 dfgTypeName(std::type_info const & type)
{
    std::string name = type.name();
#if defined(__GNUC__)
    int status = 0;
    char * demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    if (status == 0 && demangled != nullptr)
        name = demangled;
    std::free(demangled);
#endif
    // The lengths 7 and 6 include the space, so "struct Vy::DfgInput" gives "Vy::DfgInput". Only
    // the front is stripped; the same words inside template arguments stay.
    if (name.size() >= 7 && name.starts_with("struct "))
        return String8(name.substr(7));
    if (name.size() >= 6 && name.starts_with("class "))
        return String8(name.substr(6));
    return String8(name);
}

String8 dfgValueTypeName(std::any const & value) { return dfgTypeName(value.type()); }

}
