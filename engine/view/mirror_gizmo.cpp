// Filled by its topic's change.
