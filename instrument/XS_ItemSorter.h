#pragma once
// XS_ItemSorter<T>: the order of a list column over items of one kind, as the
// item lists build it from a column and a direction. It answers whether `a`
// goes before `b`; items with data go before items without, whatever the
// direction. A bank sort is stable, so sorting by one column after another
// refines the order.
template <class T>
class XS_ItemSorter
{
public:
    virtual ~XS_ItemSorter() = default;
    virtual bool operator()(const T& a, const T& b) const = 0;
};
