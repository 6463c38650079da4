// The scene's connections, indexed by destination and by source.

#include "host/scene.h"

namespace host {

// A destination has at most one source, so any connection into it is dropped first. The order
// number ties the entries in all indexes to one connection and keeps byOrder_ in creation order.
// The cached list is only extended while it is current; once stale, all() rebuilds it.
void ConnectionTable::connect(const PlugRef& source, const PlugRef& destination)
{
    remove(destination);
    const unsigned long long order = nextOrder_++;
    byOrder_.emplace(order, Connection{source, destination});
    Ends& to = ends_[destination.node.get()];
    to.incoming[destination.key] = source;
    to.incomingOrder[destination.key] = order;
    ++to.incomingPerAttribute[destination.key.attribute];
    ends_[source.node.get()].outgoing[source.key].emplace(order, destination);
    if (!listStale_)
        list_.push_back(Connection{source, destination});
}

void ConnectionTable::disconnect(const PlugRef& source, const PlugRef& destination)
{
    // Nothing happens unless the destination is fed by exactly this source.
    if (sourceOf(destination) == source)
        remove(destination);
}

// Removes the connection into the destination from every index; a destination without one is left
// alone.
void ConnectionTable::remove(const PlugRef& destination)
{
    auto to = ends_.find(destination.node.get());
    if (to == ends_.end())
        return;
    auto in = to->second.incoming.find(destination.key);
    if (in == to->second.incoming.end())
        return;
    const PlugRef source = in->second;
    const unsigned long long order = to->second.incomingOrder.at(destination.key);
    to->second.incoming.erase(in);
    to->second.incomingOrder.erase(destination.key);
    if (--to->second.incomingPerAttribute[destination.key.attribute] == 0)
        to->second.incomingPerAttribute.erase(destination.key.attribute);
    // A node's entry is erased once it has neither incoming nor outgoing connections. When source
    // and destination share a node, this connection is still in its outgoing map here, so the
    // entry survives until the check below.
    if (to->second.incoming.empty() && to->second.outgoing.empty())
        ends_.erase(to);
    auto from = ends_.find(source.node.get());
    auto out = from->second.outgoing.find(source.key);
    // The order tells this destination apart from the source plug's other destinations.
    out->second.erase(order);
    if (out->second.empty())
        from->second.outgoing.erase(out);
    if (from->second.incoming.empty() && from->second.outgoing.empty())
        ends_.erase(from);
    byOrder_.erase(order);
    // Marks the cache stale instead of searching the vector; all() rebuilds it from byOrder_.
    listStale_ = true;
    list_.clear();
}

PlugRef ConnectionTable::sourceOf(const PlugRef& destination) const
{
    const Incoming* incoming = destination.node ? incomingOf(*destination.node) : nullptr;
    if (!incoming)
        return PlugRef{};
    auto in = incoming->find(destination.key);
    return in == incoming->end() ? PlugRef{} : in->second;
}

// Destinations come out in the order they were connected, since each source plug's map is keyed by
// order number.
std::vector<PlugRef> ConnectionTable::destinationsOf(const PlugRef& source) const
{
    std::vector<PlugRef> result;
    if (const Outgoing* outgoing = source.node ? outgoingOf(*source.node) : nullptr) {
        auto out = outgoing->find(source.key);
        if (out != outgoing->end())
            for (const auto& [order, destination] : out->second)
                result.push_back(destination);
    }
    return result;
}

const ConnectionTable::Incoming* ConnectionTable::incomingOf(const Node& node) const
{
    auto it = ends_.find(&node);
    return it == ends_.end() || it->second.incoming.empty() ? nullptr : &it->second.incoming;
}

const ConnectionTable::Outgoing* ConnectionTable::outgoingOf(const Node& node) const
{
    auto it = ends_.find(&node);
    return it == ends_.end() || it->second.outgoing.empty() ? nullptr : &it->second.outgoing;
}

// Counts connected element plugs of one attribute: connecting weights[0] and weights[3] gives 2.
std::size_t ConnectionTable::incomingCount(const Node& node, int attribute) const
{
    auto it = ends_.find(&node);
    if (it == ends_.end())
        return 0;
    auto count = it->second.incomingPerAttribute.find(attribute);
    return count == it->second.incomingPerAttribute.end() ? 0 : count->second;
}

const std::vector<Connection>& ConnectionTable::all() const
{
    // The rebuild follows creation order. The returned reference stays tied to the cache, which
    // the next connect or remove changes.
    if (listStale_) {
        list_.clear();
        list_.reserve(byOrder_.size());
        for (const auto& [order, connection] : byOrder_)
            list_.push_back(connection);
        listStale_ = false;
    }
    return list_;
}

} // namespace host
