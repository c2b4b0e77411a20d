#pragma once
#include "threadpool/PoolMemory.h"
#include <cstddef>
#include <new>
#include <utility>

// A list of records, so that a job's record is made before anything changes and moves from
// list to list without an allocation; its nodes come from malloc, so that making one while
// memory is out answers false instead of throwing. The part of std::list the pool uses.
template <typename T> class JobList {
    struct Node {
        T value;
        Node* prev;
        Node* next;
    };

public:
    template <typename Value, typename At> class Iterator {
    public:
        explicit Iterator(At* at) : at_(at) {}
        Value& operator*() const { return at_->value; }
        Value* operator->() const { return &at_->value; }
        Iterator& operator++() {
            at_ = at_->next;
            return *this;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }
        bool operator!=(const Iterator& other) const { return at_ != other.at_; }

    private:
        friend class JobList;
        At* at_;
    };
    typedef Iterator<T, Node> iterator;
    typedef Iterator<const T, const Node> const_iterator;

    JobList() noexcept = default;
    ~JobList() { clear(); }
    JobList(JobList&& other) noexcept { swap(other); }
    JobList& operator=(JobList&& other) noexcept {
        JobList gone(std::move(other));
        swap(gone);
        return *this;
    }
    JobList(const JobList&) = delete;
    JobList& operator=(const JobList&) = delete;

    // False, and nothing added, when memory is out.
    bool push_back(const T& value) noexcept {
        Node* node = static_cast<Node*>(PoolMemory::Allocate(sizeof(Node)));
        if (node == nullptr)
            return false;
        new (node) Node{value, nullptr, nullptr};
        Link(node);
        return true;
    }
    void clear() noexcept {
        while (Node* node = first_) {
            Unlink(node);
            node->~Node();
            PoolMemory::Free(node);
        }
    }

    bool empty() const noexcept { return first_ == nullptr; }
    size_t size() const noexcept { return size_; }
    T& front() { return first_->value; }
    const T& front() const { return first_->value; }
    iterator begin() noexcept { return iterator(first_); }
    iterator end() noexcept { return iterator(nullptr); }
    const_iterator begin() const noexcept { return const_iterator(first_); }
    const_iterator end() const noexcept { return const_iterator(nullptr); }

    void swap(JobList& other) noexcept {
        std::swap(first_, other.first_);
        std::swap(last_, other.last_);
        std::swap(size_, other.size_);
    }
    // Moves every node of other to the end; only the end is a place to move to.
    void splice(iterator, JobList& other) noexcept {
        while (Node* node = other.first_) {
            other.Unlink(node);
            Link(node);
        }
    }
    // Moves the node at from out of other to the end.
    void splice(iterator, JobList& other, iterator from) noexcept {
        Node* node = from.at_;
        other.Unlink(node);
        Link(node);
    }

private:
    void Link(Node* node) noexcept {
        node->prev = last_;
        node->next = nullptr;
        (last_ != nullptr ? last_->next : first_) = node;
        last_ = node;
        ++size_;
    }
    void Unlink(Node* node) noexcept {
        (node->prev != nullptr ? node->prev->next : first_) = node->next;
        (node->next != nullptr ? node->next->prev : last_) = node->prev;
        --size_;
    }

    Node* first_ = nullptr;
    Node* last_ = nullptr;
    size_t size_ = 0;
};
