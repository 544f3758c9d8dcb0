// Replaced by the generated resource unit.
