#pragma once
#include <utility>

// Owns one Win32 resource and gives it back exactly once. Traits name the empty value, say
// which values are real and how one is closed, so each kind of resource is one line of traits.
template <typename Traits> class UniqueResource {
public:
    typedef typename Traits::Value Value;

    UniqueResource() noexcept = default;
    explicit UniqueResource(Value value) noexcept : value_(value) {}
    ~UniqueResource() { Reset(); }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    UniqueResource(UniqueResource&& other) noexcept : value_(other.Detach()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other)
            Reset(other.Detach());
        return *this;
    }

    Value Get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return Traits::IsValid(value_); }

    // Closes what is held and holds the new value instead.
    void Reset(Value value = Traits::Empty()) noexcept {
        if (Traits::IsValid(value_))
            Traits::Close(value_);
        value_ = value;
    }
    // Gives ownership away: the caller must close what it gets.
    [[nodiscard]] Value Detach() noexcept {
        Value value = value_;
        value_ = Traits::Empty();
        return value;
    }

private:
    Value value_ = Traits::Empty();
};
