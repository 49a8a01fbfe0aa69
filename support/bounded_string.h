#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <string>
#include <string_view>

// A byte string with a fixed capacity. Every store keeps the first N characters of the
// value and silently drops the rest, which is how the program's string types behave.
template <std::size_t N> class BoundedString {
  static_assert(N >= 1 && N <= 255);

public:
  BoundedString() = default;
  BoundedString(const char* S) { Assign(std::string_view(S)); }
  BoundedString(std::string_view S) { Assign(S); }
  BoundedString(const std::string& S) { Assign(std::string_view(S)); }
  template <std::size_t M> BoundedString(const BoundedString<M>& S) { Assign(S.View()); }

  BoundedString& operator=(std::string_view S) {
    Assign(S);
    return *this;
  }
  BoundedString& operator=(const char* S) { return *this = std::string_view(S); }
  BoundedString& operator=(const std::string& S) { return *this = std::string_view(S); }
  template <std::size_t M> BoundedString& operator=(const BoundedString<M>& S) {
    return *this = S.View();
  }

  static constexpr std::size_t Capacity() { return N; }
  std::size_t Length() const { return Len; }
  bool Empty() const { return Len == 0; }

  // 1-based, as the program's string routines count.
  char At(std::size_t I) const {
    assert(I >= 1 && I <= Len);
    return Chars[I - 1];
  }
  char& At(std::size_t I) {
    assert(I >= 1 && I <= Len);
    return Chars[I - 1];
  }

  std::string_view View() const { return std::string_view(Chars.data(), Len); }
  operator std::string_view() const { return View(); }
  std::string Str() const { return std::string(View()); }

  void Append(std::string_view S) {
    std::size_t Take = S.size() < N - Len ? S.size() : N - Len;
    for (std::size_t I = 0; I < Take; ++I)
      Chars[Len + I] = S[I];
    Len += Take;
  }
  void Append(char C) { Append(std::string_view(&C, 1)); }

  // Keeps the first L characters (L no larger than the length).
  void Truncate(std::size_t L) {
    if (L < Len)
      Len = L;
  }
  // Deletes Count characters from position I (1-based), like the Pascal Delete.
  void Delete(std::size_t I, std::size_t Count) {
    if (I < 1 || I > Len)
      return;
    std::size_t From = I - 1;
    if (Count > Len - From)
      Count = Len - From;
    for (std::size_t K = From; K + Count < Len; ++K)
      Chars[K] = Chars[K + Count];
    Len -= Count;
  }

  // Raw access for readers that fill the free tail directly.
  char* Data() { return Chars.data(); }
  const char* Data() const { return Chars.data(); }
  void SetLength(std::size_t L) {
    assert(L <= N);
    Len = L;
  }

  friend bool operator==(const BoundedString& A, const BoundedString& B) {
    return A.View() == B.View();
  }
  friend bool operator==(const BoundedString& A, std::string_view B) { return A.View() == B; }

private:
  void Assign(std::string_view S) {
    Len = S.size() < N ? S.size() : N;
    for (std::size_t I = 0; I < Len; ++I)
      Chars[I] = S[I];
  }

  std::size_t Len = 0;
  std::array<char, N> Chars{};
};
