// Typed handles of dataflow nodes and the link makers that build computed outputs.
//
//   IPT<double> scale = makeIPT(1.0);
//   OPT<String8> label = link1<double, String8>(scale, [](double s) { return toStrFixed(s, 2); });
//   scale.set(2.0);              // marks label stale, computes nothing
//   String8 const & text = label.cref();   // runs the link once
//
// Every typed access tests the exact held type and raises DfgBadAnyCast otherwise.
// Persisted inputs (IPT<T>::initSaved, makeSavedIPT) are defined in VyDataflowSaved.hpp.
#ifndef VY_DATAFLOW_HPP
#define VY_DATAFLOW_HPP

#include "core/VyException.hpp"
#include "dataflow/VyDataflowNode.hpp"

#include <cstdint>
#include <tuple>
#include <utility>

namespace Vy {

// Any node whose value is a T; the type of every link source.
template<class T>
struct NPT
{
    DfgNodePtr node;

    NPT() = default;
    explicit NPT(DfgNodePtr n) : node(std::move(n)) {}

    T const & cref() const { return dfgCast<T>(node->getValue()); }
};

// An input holding a T.
template<class T>
struct IPT
{
    std::shared_ptr<DfgInput> node;

    // A new input holding a value-initialised T.
    IPT() : node(std::make_shared<DfgInput>(std::any(T{}))) {}
    explicit IPT(std::shared_ptr<DfgInput> n) : node(std::move(n)) {}

    operator NPT<T>() const { return NPT<T>(node); }

    T const & cref() const { return dfgCast<T>(node->getValue()); }
    // Marks every dependent stale (even when the type then turns out wrong).
    T & ref() const { return dfgCast<T>(node->valueForWrite()); }
    void set(T const & val) const
    {
        T & held = ref();
        if (&held != &val)
            held = val;
    }

    // Restores the value from `path` + ".bin" or ".txt" and saves it there when the
    // node is destroyed normally; see VyDataflowSaved.hpp.
    void initSaved(T const & defaultVal, String8 const & path, bool binary) const;
};

template<class T>
IPT<T> makeIPT(T const & val)
{
    return IPT<T>(std::make_shared<DfgInput>(std::any(val)));
}

// Restored from the settings file `path` + (binary ? ".bin" : ".txt"), falling back to
// the default; saved there when destroyed normally.
template<class T>
IPT<T> makeSavedIPT(T const & defaultVal, String8 const & path, bool binary);

// A text-form persisted index; a restored value not below `bound` becomes the default.
IPT<uint64_t> makeSavedIPTBounded(uint64_t const & defaultVal, String8 const & path, uint64_t bound);

// A computed output holding a T; made only by the link makers.
template<class T>
struct OPT
{
    std::shared_ptr<DfgOutput> node;

    OPT() = default;
    explicit OPT(std::shared_ptr<DfgOutput> n) : node(std::move(n)) {}

    operator NPT<T>() const { return NPT<T>(node); }

    T const & cref() const { return dfgCast<T>(node->getValue()); }
};

// A receptor forwarding a T from a source attached later.
template<class T>
struct RPT
{
    std::shared_ptr<DfgReceptor> node;

    RPT() : node(std::make_shared<DfgReceptor>()) {}
    explicit RPT(std::shared_ptr<DfgReceptor> n) : node(std::move(n)) {}

    operator NPT<T>() const { return NPT<T>(node); }

    T const & cref() const { return dfgCast<T>(node->getValue()); }
    void setSource(NPT<T> const & src) const
    {
        node->setSource(src.node);
        src.node->addSink(node);
    }
};

namespace detail {

template<class T>
T const & dfgSourceValue(DfgNodePtr const & src)
{
    return dfgCast<T>(src ? src->getValue() : nullptr);
}

// A new output with the given link and initial value, registered with its sources
// in order. Nothing is computed.
std::shared_ptr<DfgOutput> makeLinkedOutput(DfgNodePtrs sources, DfgOutput::Link link, std::any initial = {});

template<class T>
DfgNodePtrs nodesOf(std::vector<NPT<T>> const & handles)
{
    DfgNodePtrs nodes;
    nodes.reserve(handles.size());
    for (NPT<T> const & hh : handles)
        nodes.push_back(hh.node);
    return nodes;
}

// The link of link1 to link5: sources read in order (each must hold exactly its
// type), then the function's result moved into the value.
template<class Dst, class... Srcs>
struct FixedLink
{
    std::function<Dst(Srcs const &...)> fn;

    void operator()(DfgNodePtrs const & sources, std::any & value) const
    {
        run(sources, value, std::index_sequence_for<Srcs...>{});
    }

    template<size_t... Is>
    void run(DfgNodePtrs const & sources, std::any & value, std::index_sequence<Is...>) const
    {
        VY_ASSERT_M(sources.size() == sizeof...(Srcs), "link arity " + toStr(sources.size()));
        // Braced initialisation reads the sources strictly left to right.
        std::tuple<Srcs const &...> vals{dfgSourceValue<Srcs>(sources[Is])...};
        if (!fn)
            throwBadFunctionCall();
        value = std::apply(fn, vals);
    }
};

template<class Dst, class... Srcs>
OPT<Dst> makeFixedLink(std::function<Dst(Srcs const &...)> const & fn, NPT<Srcs> const &... srcs)
{
    return OPT<Dst>(makeLinkedOutput(DfgNodePtrs{srcs.node...}, FixedLink<Dst, Srcs...>{fn}));
}

}

// Note the order of template parameters: link1 names the source type first,
// link2 to link5 and link2_ name the result type first.
template<class Src, class Dst>
OPT<Dst> link1(NPT<Src> const & src, std::function<Dst(Src const &)> const & fn)
{
    return detail::makeFixedLink<Dst, Src>(fn, src);
}

template<class Dst, class S1, class S2>
OPT<Dst> link2(NPT<S1> const & s1, NPT<S2> const & s2, std::function<Dst(S1 const &, S2 const &)> const & fn)
{
    return detail::makeFixedLink<Dst, S1, S2>(fn, s1, s2);
}

template<class Dst, class S1, class S2, class S3>
OPT<Dst> link3(NPT<S1> const & s1, NPT<S2> const & s2, NPT<S3> const & s3,
               std::function<Dst(S1 const &, S2 const &, S3 const &)> const & fn)
{
    return detail::makeFixedLink<Dst, S1, S2, S3>(fn, s1, s2, s3);
}

template<class Dst, class S1, class S2, class S3, class S4>
OPT<Dst> link4(NPT<S1> const & s1, NPT<S2> const & s2, NPT<S3> const & s3, NPT<S4> const & s4,
               std::function<Dst(S1 const &, S2 const &, S3 const &, S4 const &)> const & fn)
{
    return detail::makeFixedLink<Dst, S1, S2, S3, S4>(fn, s1, s2, s3, s4);
}

template<class Dst, class S1, class S2, class S3, class S4, class S5>
OPT<Dst> link5(NPT<S1> const & s1, NPT<S2> const & s2, NPT<S3> const & s3, NPT<S4> const & s4, NPT<S5> const & s5,
               std::function<Dst(S1 const &, S2 const &, S3 const &, S4 const &, S5 const &)> const & fn)
{
    return detail::makeFixedLink<Dst, S1, S2, S3, S4, S5>(fn, s1, s2, s3, s4, s5);
}

// Fills the output's value in place, keeping its storage across recomputations.
template<class Dst, class S1, class S2>
OPT<Dst> link2_(NPT<S1> const & s1, NPT<S2> const & s2, std::function<void(S1 const &, S2 const &, Dst &)> const & fn)
{
    auto link = [fn](DfgNodePtrs const & sources, std::any & value) {
        VY_ASSERT_M(sources.size() == 2, "link arity " + toStr(sources.size()));
        S1 const & v1 = detail::dfgSourceValue<S1>(sources[0]);
        S2 const & v2 = detail::dfgSourceValue<S2>(sources[1]);
        Dst & dst = dfgCast<Dst>(&value);
        if (!fn)
            throwBadFunctionCall();
        fn(v1, v2, dst);
    };
    return OPT<Dst>(detail::makeLinkedOutput(DfgNodePtrs{s1.node, s2.node}, link, std::any(Dst{})));
}

// Any number of sources of one type (none is allowed); the values are copied into
// the list given to the function.
template<class Src, class Dst>
OPT<Dst> linkN(std::vector<NPT<Src>> const & srcs, std::function<Dst(std::vector<Src> const &)> const & fn)
{
    auto link = [fn](DfgNodePtrs const & sources, std::any & value) {
        std::vector<Src> vals;
        vals.reserve(sources.size());
        for (DfgNodePtr const & src : sources)
            vals.push_back(detail::dfgSourceValue<Src>(src));
        if (!fn)
            throwBadFunctionCall();
        value = fn(vals);
    };
    return OPT<Dst>(detail::makeLinkedOutput(detail::nodesOf(srcs), link));
}

// The list of the sources' values, rewritten in place. Pass the sources as a vector: a
// braced list cannot give T, so write linkCollect(std::vector<NPT<T>>{a, b}), not
// linkCollect({a, b}).
template<class T>
OPT<std::vector<T>> linkCollect(std::vector<NPT<T>> const & srcs)
{
    auto link = [](DfgNodePtrs const & sources, std::any & value) {
        std::vector<T> & vals = dfgCast<std::vector<T>>(&value);
        vals.resize(sources.size());
        for (size_t ii = 0; ii < sources.size(); ++ii)
            vals[ii] = detail::dfgSourceValue<T>(sources[ii]);
    };
    return OPT<std::vector<T>>(detail::makeLinkedOutput(detail::nodesOf(srcs), link, std::any(std::vector<T>{})));
}

template<class T>
OPT<std::vector<T>> linkCollect(std::vector<IPT<T>> const & srcs)
{
    return linkCollect(std::vector<NPT<T>>(srcs.begin(), srcs.end()));
}

}

#endif
