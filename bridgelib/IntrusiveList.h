#pragma once
// The library's lists are circular and doubly linked, with a head of their
// own: an empty list is a head whose links point at itself. Nodes embed the
// links as their first base, so a list owns no memory.

namespace ohmwise::bridgelib {

struct ListLinks {
    ListLinks* next = this;
    ListLinks* prev = this;
};

inline void ListInit(ListLinks* head) {
    head->next = head;
    head->prev = head;
}

inline bool ListEmpty(const ListLinks* head) {
    return head->next == head;
}

inline void ListInsertAfter(ListLinks* where, ListLinks* node) {
    node->prev = where;
    node->next = where->next;
    where->next->prev = node;
    where->next = node;
}

inline void ListAppend(ListLinks* head, ListLinks* node) {
    ListInsertAfter(head->prev, node);
}

inline void ListRemove(ListLinks* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->next = node;
    node->prev = node;
}

}  // namespace ohmwise::bridgelib
