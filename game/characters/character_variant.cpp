// Character variants: parts, materials and tags applied to a model instance.
