#!/usr/bin/python3
"""The peer of the defaults benchmark: DEAP's standard tree GP (the
symbolic-regression and multiplexer examples that DEAP documents) given a
number of fitness evaluations, on the benchmark's training file, its best
model measured on the testing file.

deap_peer.py TRAINING.csv TESTING.csv regression|logic EVALUATIONS SEED [SECONDS]

Prints "RESULT <training figure> <testing figure> <seconds> <evaluations>":
1 - SSE/SST for regression, the share of rows right for logic. Only the
individuals whose fitness is not known yet are evaluated, and each counts,
as DEAP's eaSimple counts them; the run ends after the generation in which
the count reaches EVALUATIONS, or at a perfect fit, or (with SECONDS) after
the generation that ends past that many seconds: the evaluations printed
say how far such a run came (its trees can grow to thousands of nodes, and
the interpreter then spends seconds a generation).
"""
import math
import operator
import random
import sys
import time

import numpy as np
from deap import base, creator, gp, tools


def read(path):
    with open(path, encoding="utf-8") as f:
        f.readline()
        rows = [[float(v) for v in line.split(",")] for line in f if line.strip()]
    data = np.array(rows, dtype=float)
    return data[:, :-1], data[:, -1]


def explained(target, output):
    if not np.all(np.isfinite(output)):
        return float("nan")
    sst = float(np.sum((target - target.mean()) ** 2))
    return 1.0 - float(np.sum((target - output) ** 2)) / sst if sst > 0 else float("nan")


def protected_div(a, b):
    with np.errstate(divide="ignore", invalid="ignore"):
        return np.where(np.abs(b) > 1e-12, np.divide(a, np.where(np.abs(b) > 1e-12, b, 1.0)), 1.0)


def if_then_else(c, a, b):
    return np.where(c, a, b)


def main():
    training, testing, kind, budget, seed = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
    limit = float(sys.argv[6]) if len(sys.argv) > 6 else math.inf
    random.seed(seed)
    np.random.seed(seed)
    train_x, train_y = read(training)
    test_x, test_y = read(testing)
    inputs = train_x.shape[1]
    logic = kind == "logic"

    if logic:
        # The multiplexer example: And, Or, Not, If over the inputs and 0, 1.
        pset = gp.PrimitiveSet("MAIN", inputs)
        pset.addPrimitive(np.logical_and, 2, name="and_")
        pset.addPrimitive(np.logical_or, 2, name="or_")
        pset.addPrimitive(np.logical_not, 1, name="not_")
        pset.addPrimitive(if_then_else, 3, name="if_")
        pset.addTerminal(False, name="zero")
        pset.addTerminal(True, name="one")
        train_in = [train_x[:, j] > 0.5 for j in range(inputs)]
        test_in = [test_x[:, j] > 0.5 for j in range(inputs)]
        creator.create("Fitness", base.Fitness, weights=(1.0,))
    else:
        # The symbolic-regression example: + - * protected / neg cos sin and
        # an ephemeral constant of -1, 0 or 1.
        pset = gp.PrimitiveSet("MAIN", inputs)
        pset.addPrimitive(np.add, 2, name="add")
        pset.addPrimitive(np.subtract, 2, name="sub")
        pset.addPrimitive(np.multiply, 2, name="mul")
        pset.addPrimitive(protected_div, 2, name="div")
        pset.addPrimitive(np.negative, 1, name="neg")
        pset.addPrimitive(np.cos, 1, name="cos")
        pset.addPrimitive(np.sin, 1, name="sin")
        pset.addEphemeralConstant("rand101", lambda: float(random.randint(-1, 1)))
        train_in = [train_x[:, j] for j in range(inputs)]
        test_in = [test_x[:, j] for j in range(inputs)]
        creator.create("Fitness", base.Fitness, weights=(-1.0,))
    creator.create("Individual", gp.PrimitiveTree, fitness=creator.Fitness)

    toolbox = base.Toolbox()
    toolbox.register("expr", gp.genHalfAndHalf, pset=pset, min_=1, max_=2)
    toolbox.register("individual", tools.initIterate, creator.Individual, toolbox.expr)
    toolbox.register("population", tools.initRepeat, list, toolbox.individual)
    toolbox.register("compile", gp.compile, pset=pset)

    def outputs(individual, columns, rows):
        with np.errstate(all="ignore"):
            value = toolbox.compile(expr=individual)(*columns)
        return np.broadcast_to(np.asarray(value, dtype=float), (rows,))

    def evaluate(individual):
        out = outputs(individual, train_in, len(train_y))
        if logic:
            return (float(np.sum((out > 0.5) == (train_y > 0.5))),)
        with np.errstate(all="ignore"):
            mse = float(np.mean((out - train_y) ** 2))
        return (mse if math.isfinite(mse) else math.inf,)

    toolbox.register("evaluate", evaluate)
    if logic:
        toolbox.register("select", tools.selTournament, tournsize=7)
        toolbox.register("expr_mut", gp.genGrow, min_=0, max_=2)
        cxpb, mutpb, population_size = 0.8, 0.1, 300
    else:
        toolbox.register("select", tools.selTournament, tournsize=3)
        toolbox.register("expr_mut", gp.genFull, min_=0, max_=2)
        cxpb, mutpb, population_size = 0.5, 0.1, 300
    toolbox.register("mate", gp.cxOnePoint)
    toolbox.register("mutate", gp.mutUniform, expr=toolbox.expr_mut, pset=pset)
    toolbox.decorate("mate", gp.staticLimit(key=operator.attrgetter("height"), max_value=17))
    toolbox.decorate("mutate", gp.staticLimit(key=operator.attrgetter("height"), max_value=17))

    start = time.monotonic()
    population = toolbox.population(n=population_size)
    hof = tools.HallOfFame(1)
    evaluations = 0

    def evaluate_invalid(individuals):
        nonlocal evaluations
        invalid = [ind for ind in individuals if not ind.fitness.valid]
        for ind in invalid:
            ind.fitness.values = toolbox.evaluate(ind)
        evaluations += len(invalid)

    evaluate_invalid(population)
    hof.update(population)
    # A perfect fit ends the run early (all rows right; an error of at most
    # 1e-20 of the targets' variance): more evaluations cannot improve it.
    perfect = len(train_y) if logic else 1e-20 * float(np.var(train_y))
    while evaluations < budget and time.monotonic() - start < limit:
        best = hof[0].fitness.values[0]
        if (logic and best >= perfect) or (not logic and best <= perfect):
            break
        offspring = [toolbox.clone(ind) for ind in toolbox.select(population, len(population))]
        for i in range(1, len(offspring), 2):
            if random.random() < cxpb:
                offspring[i - 1], offspring[i] = toolbox.mate(offspring[i - 1], offspring[i])
                del offspring[i - 1].fitness.values, offspring[i].fitness.values
        for i in range(len(offspring)):
            if random.random() < mutpb:
                (offspring[i],) = toolbox.mutate(offspring[i])
                del offspring[i].fitness.values
        evaluate_invalid(offspring)
        population[:] = offspring
        hof.update(population)
    seconds = time.monotonic() - start

    best = hof[0]
    train_out = outputs(best, train_in, len(train_y))
    test_out = outputs(best, test_in, len(test_y))
    if logic:
        train = float(np.mean((train_out > 0.5) == (train_y > 0.5)))
        test = float(np.mean((test_out > 0.5) == (test_y > 0.5)))
    else:
        train = explained(train_y, train_out)
        test = explained(test_y, test_out)
    print(f"RESULT {train!r} {test!r} {seconds:.6f} {evaluations}", flush=True)


if __name__ == "__main__":
    main()
