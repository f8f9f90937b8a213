// The nodes of the lazy dataflow graph that holds all application state.
//
// Writing an input marks every dependent stale at once and computes nothing;
// reading a node recomputes it, and what it depends on, only when stale.
// Nodes are owned by shared pointers: a node holds its sources strongly and its
// dependents weakly, so a graph lives exactly as long as its downstream ends.
// The graph has no locks: one thread at a time writes, marks, updates and reads it.
#ifndef VY_DATAFLOW_NODE_HPP
#define VY_DATAFLOW_NODE_HPP

#include "core/VyString.hpp"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

namespace Vy {

// The standard library's exceptions for a wrong-typed value and an empty function,
// with the same description on every platform's runtime.
struct DfgBadAnyCast : std::bad_any_cast
{
    char const * what() const noexcept override { return "Bad any_cast"; }
};
struct DfgBadFunctionCall : std::bad_function_call
{
    char const * what() const noexcept override { return "bad function call"; }
};
[[noreturn]] void throwBadAnyCast();
[[noreturn]] void throwBadFunctionCall();

// The value held by a node as exactly a T; anything else (including a missing or
// empty value) raises DfgBadAnyCast.
template<class T>
T const & dfgCast(std::any const * value)
{
    T const * typed = std::any_cast<T>(value); // null for a null pointer, empty value or other type
    if (typed == nullptr)
        throwBadAnyCast();
    return *typed;
}
template<class T>
T & dfgCast(std::any * value)
{
    T * typed = std::any_cast<T>(value);
    if (typed == nullptr)
        throwBadAnyCast();
    return *typed;
}

struct DfgDependent
{
    virtual ~DfgDependent() = default;
    virtual void markDirty() = 0;
};

using DfgSinks = std::vector<std::weak_ptr<DfgDependent>>;

struct DfgNode
{
    virtual ~DfgNode() = default;
    // Brings the value up to date (nothing to do for an input).
    virtual void update() = 0;
    // update(), then the node's value.
    virtual std::any const * getValue() = 0;
    // Registers a dependent; no check for duplicates.
    virtual void addSink(std::weak_ptr<DfgDependent> const & sink) = 0;
};

using DfgNodePtr = std::shared_ptr<DfgNode>;
using DfgNodePtrs = std::vector<DfgNodePtr>;

// Marks every live entry in order; expired entries are skipped and kept.
void markDependentsDirty(DfgSinks const & sinks);

// A value written from outside the graph. Never stale itself.
struct DfgInput : DfgNode
{
    std::any value;
    std::any defaultValue; // empty unless set up as a persisted input
    DfgSinks sinks;
    // Run with the value when the node is destroyed normally (persisted inputs save so).
    std::function<void(std::any const &)> onDestruct;
    // A persisted input's settings file and the bytes that file holds for a value
    // (VyDataflowSaved); empty for other inputs.
    String8 savedFile;
    std::function<std::vector<uint8_t>(std::any const &)> savedBytes;

    DfgInput() = default;
    explicit DfgInput(std::any initial) : value(std::move(initial)) {}
    DfgInput(DfgInput const &) = delete;
    DfgInput & operator=(DfgInput const &) = delete;
    // Runs onDestruct unless an exception is unwinding or the value is empty; any
    // exception it raises is discarded.
    ~DfgInput() override;

    void update() override {}
    std::any const * getValue() override { return &value; }
    void addSink(std::weak_ptr<DfgDependent> const & sink) override { sinks.push_back(sink); }

    // Marks every dependent stale, then hands out the value for changing.
    std::any * valueForWrite();
    void markSinksDirty() { markDependentsDirty(sinks); }
};

// A value computed from its sources by a link function, only when read while stale.
struct DfgOutput : DfgNode, DfgDependent, std::enable_shared_from_this<DfgOutput>
{
    using Link = std::function<void(DfgNodePtrs const & sources, std::any & value)>;

    DfgNodePtrs sources;
    DfgSinks sinks;
    Link link;
    std::any value;
    bool dirty = true;

    DfgOutput() = default;
    DfgOutput(DfgOutput const &) = delete;
    DfgOutput & operator=(DfgOutput const &) = delete;

    // When dirty: updates the sources in order, then runs the link. A failure
    // (of a source or of the link) leaves the output dirty, so the next read
    // runs it again and raises again rather than showing a stale value as current.
    void update() override;
    std::any const * getValue() override;
    void addSink(std::weak_ptr<DfgDependent> const & sink) override { sinks.push_back(sink); }
    void markDirty() override;

    // Registers with the source, appends it and marks this output dirty.
    void addSource(DfgNodePtr const & source);
};

std::shared_ptr<DfgOutput> makeDfgOutput();

// A forwarding node whose single source is attached after it was made, so it can
// be handed to consumers before the node that feeds it exists.
struct DfgReceptor : DfgNode, DfgDependent
{
    DfgNodePtr source;
    DfgSinks sinks;
    bool dirty = true;

    DfgReceptor() = default;
    DfgReceptor(DfgReceptor const &) = delete;
    DfgReceptor & operator=(DfgReceptor const &) = delete;

    // Without a source: an internal error, dirty or not.
    void update() override;
    // The source's current value; the receptor keeps no copy.
    std::any const * getValue() override;
    void addSink(std::weak_ptr<DfgDependent> const & sink) override { sinks.push_back(sink); }
    void markDirty() override;

    // Only once; does not register with the source (RPT::setSource does).
    void setSource(DfgNodePtr const & src);
};

// A change detector that GUI controls and caches poll once per update pass.
struct DirtyFlag : DfgDependent
{
    DfgNodePtrs sources;
    bool dirty = true;

    void markDirty() override { dirty = true; }
    // True once after any change upstream, with the sources brought up to date.
    // A source that fails leaves the flag set, so the failure is seen again.
    bool checkUpdate();
};

std::shared_ptr<DirtyFlag> makeDirtyFlag(DfgNodePtrs const & nodes);
std::shared_ptr<DirtyFlag> makeDirtyFlag(DfgNodePtr const & node);

// Puts every input reachable upstream of the nodes back to its default value
// (inputs without a default are left alone). A receptor on the way raises
// "setInputsToDefault unhandled type" after the inputs found before it are reset.
void setInputsToDefault(DfgNodePtrs const & nodes);

// Name of the held type ("void" when empty) with a leading "struct " or "class " removed.
String8 dfgValueTypeName(std::any const & value);
// The same for a type as the platform's type information spells it.
String8 dfgTypeName(std::type_info const & type);

}

#endif
