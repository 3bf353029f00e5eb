// State-field kinds that start unset and read as zero or false until written.
#pragma once

#include <optional>

namespace tobik {

class NumberSlot {
  public:
    float read() const { return m_value.value_or(0.0f); }
    void write(float value) { m_value = value; }
    bool isSet() const { return m_value.has_value(); }

  private:
    std::optional<float> m_value;
};

class FlagSlot {
  public:
    bool read() const { return m_value.value_or(false); }
    void write(bool value) { m_value = value; }
    bool isSet() const { return m_value.has_value(); }

  private:
    std::optional<bool> m_value;
};

} // namespace tobik
