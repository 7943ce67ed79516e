-- The tables of an empty run file. A new run file starts from these; the
-- data-set tables (TrainingSet, TestingSet, TimeSeriesTrainingSet,
-- TimeSeriesTestingSet and their "Backup" copies) have one FLOAT column per
-- variable (d0 .. d(n-1), the target last) followed by "row" INTEGER PRIMARY
-- KEY, and are made by whoever writes the data. DataSets is made by the object
-- model when a run file lacks it, so it is not part of an empty run file.
--
-- Pages of 16 KiB: a data set of a million records is written in a third
-- less time than with SQLite's 4 KiB (fewer pages to split and link); small
-- runs grow by a few pages. Set before the first table, so only new files
-- take it.
PRAGMA page_size = 16384;

-- Conventions: no foreign keys are declared; every "Id" fills itself as the
-- row's integer key except Models.Id, which the writer sets.

-- One row per run parameter, keyed by namespace and element (set_gen#Head).
-- elemtype and valtype hold the type code as text; exactly one value column
-- carries the value (2, 3: intvalue; 4, 5: floatvalue; any other code:
-- longtextvalue); the others hold -1, -1 and '--'.
CREATE TABLE RunParameters (
    Id INTEGER PRIMARY KEY,
    namespace TEXT NOT NULL,
    element TEXT NOT NULL,
    elemtype TEXT,
    valtype TEXT,
    intvalue INTEGER,
    floatvalue REAL,
    longtextvalue TEXT
);

-- One row per function item: type 0 for the dynamic part (offered to
-- evolution), 1 for the static part (user-defined functions).
CREATE TABLE FunctionSet (
    Id INTEGER PRIMARY KEY,
    type INTEGER,
    idx INTEGER,
    name TEXT,
    arity INTEGER,
    selected INTEGER,
    editable INTEGER,
    shortdef TEXT,
    symbol TEXT,
    weight INTEGER,
    itemtype INTEGER,
    paramlst TEXT,
    definition TEXT
);

-- One row per model; Id is written by the writer and carried as ModelId by the
-- other model tables.
CREATE TABLE Models (
    Id INTEGER PRIMARY KEY,
    ModelIndex INTEGER,
    Selected INTEGER,
    Tested INTEGER,
    Generation INTEGER,
    RndConstPerGene INTEGER,
    Items TEXT
);

CREATE TABLE ModelStats (
    ModelId INTEGER,
    TestAccuracy REAL,
    TestFitness REAL,
    TestMaxFitness REAL,
    TestRSquare REAL,
    TrainAccuracy REAL,
    TrainFitness REAL,
    TrainMaxFitness REAL,
    TrainRSquare REAL
);

-- One row per gene of a model; Gene counts from 1.
CREATE TABLE ModelSizes (
    ModelId INTEGER,
    Gene INTEGER,
    Size INTEGER
);

-- One row per output value of a model, in the order written (by Id).
CREATE TABLE ModelResults (
    Id INTEGER PRIMARY KEY,
    ModelId INTEGER,
    Value REAL
);

-- One row per random numerical constant of a model.
CREATE TABLE ModelRndConsts (
    Id INTEGER PRIMARY KEY,
    ModelId INTEGER,
    [index] INTEGER,
    gene INTEGER,
    character TEXT,
    value REAL
);

-- A single row: the run's hash code ("default" when it has none).
CREATE TABLE RunSettings (
    Id INTEGER PRIMARY KEY,
    HashCode TEXT
);
