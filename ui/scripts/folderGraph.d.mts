/** Each folder's edges: the folder it reaches, and the first file that makes the edge. */
export type FolderGraph = Map<string, Map<string, string>>;
export interface FolderEdge {
  from: string;
  to: string;
  because: string;
}

export interface FolderRule {
  from: string;
  /** A folder, or `*` for every one. */
  to: string;
  why: string;
}
export const interfaceRules: FolderRule[];

export interface FolderDoors {
  folder: string;
  /** The modules (paths from the interface's root, without extension) the rest of the interface may import. */
  doors: string[];
  why: string;
}
export const interfaceDoors: FolderDoors[];


export function interfaceGraph(root?: string): FolderGraph;
export function hostGraph(root?: string): FolderGraph;
export function cycles(graph: FolderGraph): FolderEdge[][];
export function passedDoors(root?: string, doors?: FolderDoors[]): (FolderEdge & { why: string })[];
export function brokenRules(graph: FolderGraph, rules?: FolderRule[]): (FolderEdge & { why: string })[];
