// The character class (filled in by its own change).
