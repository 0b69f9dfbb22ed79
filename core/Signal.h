#pragma once

// Typed signals and the connections that receivers own.
//
// Emitting a signal on the GUI thread calls every connected slot at once, in
// connection order. Emitted on any other thread, the emission becomes a task on
// the GUI task queue carrying copies of the arguments, and the slots run later
// on the GUI thread.
//
// Ending a connection never removes a slot: it clears the slot's connected flag
// and emissions skip it. The slot list only grows until the signal dies, so a
// slot may end its own or any other connection, destroy a receiver, emit the
// same signal again or connect a new slot while an emission runs.

#include "core/CoreApp.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace qv {

namespace impl {

// The shared connection state of one slot: true from connection until the
// connection ends; never true again afterwards.
struct state
{
    std::atomic<bool> connected{true};
};

template <class... Args>
class slot : public state
{
public:
    virtual ~slot() = default;
    virtual void call(const Args&... args) const = 0;
};

template <class F, class... Args>
class function_slot final : public slot<Args...>
{
public:
    explicit function_slot(F&& f) : fn_(std::move(f)) {}
    explicit function_slot(const F& f) : fn_(f) {}

    void call(const Args&... args) const override
    {
        if (!this->connected.load(std::memory_order_acquire))
            return;
        fn_(args...);
    }

private:
    mutable F fn_;
};

// The lock policy of every signal of the program: signals are used on the GUI
// thread only (off it they just queue a task), so nothing is locked.
struct dummy_mutex
{
    void lock() noexcept {}
    void unlock() noexcept {}
    bool try_lock() noexcept { return true; }
};

// The slot list. It is shared: a running emission and the queued emissions of
// the signal hold it, so the signal may die in the meantime without leaving
// anything dangling. Slots are released last first.
template <class... Args>
struct slot_list
{
    std::vector<std::shared_ptr<slot<Args...>>> slots;

    slot_list() = default;
    slot_list(const slot_list&) = delete;
    slot_list& operator=(const slot_list&) = delete;
    ~slot_list()
    {
        while (!slots.empty())
            slots.pop_back();
    }

    // Calls the slots present when the walk starts, by index, so that a slot
    // connected meanwhile (which may grow the vector) does not disturb it; such
    // a slot first runs in the next emission.
    void emit(const Args&... args) const
    {
        const std::size_t count = slots.size();
        for (std::size_t i = 0; i < count; ++i) {
            const slot<Args...>* s = slots[i].get();
            s->call(args...);
        }
    }
};

} // namespace impl

// A weak reference to one slot's connection state; does not keep the slot
// alive. Ending it (see scoped_connection) after the signal died does nothing.
class connection
{
public:
    connection() = default;
    explicit connection(std::weak_ptr<impl::state> state) : state_(std::move(state)) {}

    // True while the slot exists and is connected.
    bool connected() const
    {
        const std::shared_ptr<impl::state> s = state_.lock();
        return s && s->connected.load(std::memory_order_acquire);
    }

    // Ends the connection; the slot is never called again.
    void disconnect()
    {
        if (const std::shared_ptr<impl::state> s = state_.lock())
            s->connected.exchange(false, std::memory_order_acq_rel);
    }

private:
    std::weak_ptr<impl::state> state_;
};

// A connection that ends when it is destroyed. Move-only; a moved-from one is
// empty and ends nothing.
class scoped_connection
{
public:
    scoped_connection() = default;
    scoped_connection(connection c) noexcept : conn_(std::move(c)) {}
    scoped_connection(scoped_connection&& other) noexcept : conn_(std::exchange(other.conn_, connection())) {}
    scoped_connection& operator=(scoped_connection&& other) noexcept
    {
        if (this != &other) {
            conn_.disconnect();
            conn_ = std::exchange(other.conn_, connection());
        }
        return *this;
    }
    scoped_connection(const scoped_connection&) = delete;
    scoped_connection& operator=(const scoped_connection&) = delete;
    ~scoped_connection() { conn_.disconnect(); }

    bool connected() const { return conn_.connected(); }

private:
    connection conn_;
};

template <class Mutex, class... Args>
class signal_type
{
public:
    using list_type = impl::slot_list<Args...>;

    signal_type() : list_(std::make_shared<list_type>()) {}
    signal_type(const signal_type&) = delete;
    signal_type& operator=(const signal_type&) = delete;
    ~signal_type() = default;

    // Appends a slot holding `f` (any callable taking the arguments as const
    // references) and returns a connection to it.
    template <class F>
    connection connect(F&& f)
    {
        using Fn = std::decay_t<F>;
        static_assert(std::is_invocable_v<Fn&, const Args&...>,
            "the callable must accept the signal's arguments");
        auto s = std::make_shared<impl::function_slot<Fn, Args...>>(std::forward<F>(f));
        std::weak_ptr<impl::state> state(std::shared_ptr<impl::state>(s, static_cast<impl::state*>(s.get())));
        std::lock_guard<Mutex> lock(mutex_);
        list_->slots.push_back(std::move(s));
        return connection(std::move(state));
    }

    // Number of slots ever connected (connected or not).
    std::size_t slotCount() const noexcept { return list_->slots.size(); }

protected:
    std::shared_ptr<list_type> list_;
    mutable Mutex mutex_;
};

template <class... Args>
class signal : public signal_type<impl::dummy_mutex, Args...>
{
public:
    // Emits: on the GUI thread every connected slot runs before this returns;
    // on any other thread the emission is queued exactly as `post` does.
    void operator()(const Args&... args) const
    {
        if (!CoreApp::isGuiThread()) {
            post(args...);
            return;
        }
        // Holding the list keeps the slots valid even if a slot destroys the
        // object that owns this signal. No allocation, no copy of arguments.
        const std::shared_ptr<impl::slot_list<Args...>> list = this->list_;
        list->emit(args...);
    }

    // Always queues: the slots run at the next drain of the GUI task queue, with
    // copies of the arguments as they are now, over the slot list as it is
    // then. Nothing runs if the signal is gone by then.
    void post(const Args&... args) const
    {
        std::weak_ptr<impl::slot_list<Args...>> weak = this->list_;
        CoreApp::post([weak = std::move(weak), values = std::tuple<std::decay_t<Args>...>(args...)]() {
            if (const auto list = weak.lock())
                std::apply([&list](const auto&... v) { list->emit(v...); }, values);
        });
    }
};

} // namespace qv

// The connections an object owns. Receivers derive from it and connect through
// it, so that their connections end when they are destroyed.
class Connector
{
public:
    Connector() = default;
    Connector(const Connector&) = delete;
    Connector& operator=(const Connector&) = delete;
    ~Connector() { disconnectAll(); }

    // Connects a member function of `receiver` (a reference to the receiver is
    // held; virtual members resolve at each call).
    template <class Signal, class Obj, class R, class... Params>
    void connect(Signal& signal, Obj& receiver, void (R::*member)(Params...))
    {
        static_assert(std::is_base_of_v<R, Obj>, "the member must belong to the receiver");
        R* target = &receiver;
        connections_.emplace_back(signal.connect(
            [target, member](const auto&... args) { (target->*member)(args...); }));
    }

    // Connects any callable; it is moved into the slot.
    template <class Signal, class F>
    void connect(Signal& signal, F&& f)
    {
        connections_.emplace_back(signal.connect(std::forward<F>(f)));
    }

    // Ends every connection, the last made first, and leaves the connector
    // ready for new ones.
    void disconnectAll() noexcept
    {
        while (!connections_.empty())
            connections_.pop_back();
    }

    std::size_t connectionCount() const noexcept { return connections_.size(); }

private:
    std::vector<qv::scoped_connection> connections_;
};
