// Tests of character variants applied to model instances.
